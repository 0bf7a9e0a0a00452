#pragma once
// A user's steps, one table of them (sequence_steps.cpp): each kind says when it can be taken,
// how one is made at random, what it leaves for the next steps to build on, and what it does on
// the real system. A step has a text a person reads and a replay parses back.
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sequences/sequence_world.h"

namespace sequences {

// One step: its kind and its arguments ("write" "docs/a-3.txt" "120" "7").
struct Step {
  std::string kind;
  std::vector<std::string> args;
  // `write "docs/a-3.txt" 120 7`: arguments with a space or a quote are quoted.
  std::string Text() const;
  static std::optional<Step> Parse(const std::string& line);
};

// The kinds of step one sequence draws from and their weights (swarm testing: each sequence
// leaves out some kinds and favours others, so that two rare kinds meet often in some sequences
// instead of seldom in all). A kind it does not name keeps its own weight; weight 0 leaves it out.
struct Swarm {
  std::map<std::string, int> weights;
  int Weight(const std::string& kind, int own) const;
  std::string Text() const;
};
// A swarm for one sequence: each kind but the ones every sequence needs left out, kept at its
// weight, favoured four times, or made as frequent as a write (a rare kind too).
rc::Gen<std::shared_ptr<const Swarm>> AnySwarm();

// What the steps taken so far left, as far as the choice of the next step needs it.
struct Plan {
  std::shared_ptr<const Swarm> swarm;  // none: every kind at its own weight
  std::set<std::string> files;  // the source's files
  std::set<std::string> links;  // folders replaced by a link
  int names = 0;                // new names are numbered, so every file's last name is its own
  bool job = false;
  bool readOnly = false, unplugged = false;
  bool full = false;  // the destination disk filled up
  bool ranOnDisk = false;  // a run met the disk, so the job knows it
  bool ftp = false;        // the job's destination is on the FTP server (its disk is the server's)
  bool serverDown = false;  // the FTP server was killed
  // The second job's files, links, job and disk while the fields above are the first job's; a
  // step on the second job (its text ends in "second") swaps them in while it is taken.
  struct Side {
    std::set<std::string> files, links;
    bool job = false, readOnly = false, unplugged = false, ranOnDisk = false, ftp = false;
  } second;
};

// Whether `step` can be taken after `plan` (a shrunk or replayed sequence may hold one that
// cannot), and its effect on the plan.
bool Allowed(const Plan& plan, const Step& step);
void Apply(Plan& plan, const Step& step);
// The step on the real system, and the checks after it.
void Take(World& world, const Step& step);

// The step as RapidCheck's state machine takes it.
class TakenStep : public rc::state::Command<Plan, World> {
 public:
  explicit TakenStep(Step step) : step_(std::move(step)) {}
  void checkPreconditions(const Plan& plan) const override;
  void apply(Plan& plan) const override { Apply(plan, step_); }
  void run(const Plan& plan, World& world) const override;
  void show(std::ostream& os) const override;
  const Step& step() const { return step_; }

 private:
  Step step_;
};

// A random next step after `plan`.
using AnyStep = rc::state::Command<Plan, World>;
rc::Gen<std::shared_ptr<const AnyStep>> NextStep(const Plan& plan);

// A sequence of steps taken on a new world; the text of the first failed check, or nothing.
// Steps a sequence cannot take where they stand are passed over.
std::optional<std::string> Replay(const std::vector<Step>& steps);

// How many steps and sequences were taken in this process, for the long runs' figures.
struct Counts {
  long long sequences = 0, steps = 0;
  // Sequences by the pairs of step kinds (on either job) they took both of, "a+b" with a < b.
  std::map<std::string, long long> pairs;
  void Met(const std::vector<Step>& steps);
  std::string Pairs() const;
};
Counts& Taken();

}  // namespace sequences
