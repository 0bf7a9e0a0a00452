// A user's weeks as a test: random sequences of real steps (files changed, the job loaded, a
// second job beside it, a job on the local FTP server, runs on this day and the next and full
// backups, runs killed at fixed moments, the disk write-protected, pulled, full or swapped for
// another, the server killed, each mended, the clock moved and across the day change, the
// maintenance program, deletion rules, restores into new folders and the source, killed (also at
// their record's sync or rename) or cut off by a power failure, a folder of the destination moved
// away during a run, the shut-down entry) through the real programs, every invariant checked for
// every job after every step against an expectation of its own (sequence_expectation.h); a
// failing sequence is shrunk by RapidCheck and printed as steps to replay.
//
// Here: a few sequences from fixed seeds, and the sequences once found failing (kept/*.steps).
// A kept sequence whose fault is not mended yet carries a line "# known fault: <what>" and is
// skipped; deleting that line (or TALVO_SEQUENCES_KNOWN=1) replays it. Longer runs:
// scripts/sequences --seed N --steps M --minutes T, or --replay <file>.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sequences/sequence_steps.h"
#include "support/temp_dir.h"
#include "support/tree_paths.h"

namespace sequences {
namespace {

namespace fs = std::filesystem;

// The steps of the last sequence that failed (the shrunk one, once shrinking is over), up to the
// failed step, and what failed.
struct Failed {
  std::vector<Step> steps;
  std::string fault;
};
Failed& LastFailed() {
  static Failed failed;
  return failed;
}

// One random sequence of up to `steps` steps on a new world; `swarm`: of a swarm of its own.
void OneSequence(int steps, bool swarm) {
  Plan start;
  if (swarm) start.swarm = *AnySwarm();
  const auto taken = *rc::gen::resize(steps, rc::state::gen::commands(start, &NextStep));
  ++Taken().sequences;
  std::vector<Step> all;
  for (const auto& step : taken) all.push_back(static_cast<const TakenStep&>(*step).step());
  Taken().Met(all);
  World world;
  if (!world.Why().empty()) RC_DISCARD(world.Why());
  Plan plan = start;
  std::vector<Step> done;
  for (const auto& step : taken) {
    done.push_back(static_cast<const TakenStep&>(*step).step());
    try {
      step->run(plan, world);
    } catch (const std::exception& e) {
      LastFailed() = {done, e.what()};
      throw;
    }
    step->apply(plan);
  }
}

std::string SequenceText(const Failed& failed) {
  std::string text = "# fault: ";
  for (const char c : failed.fault) text += c == '\n' ? std::string("\n# ") : std::string(1, c);
  text += "\n";
  for (const Step& s : failed.steps) text += s.Text() + "\n";
  return text;
}

// `count` sequences from `seed`; on a failure the shrunk sequence as steps, else nothing. The
// long runs draw a swarm for each sequence; CI's seeds keep every kind at its weight, so that
// they take the sequences they always took.
std::optional<std::string> Sequences(uint64_t seed, int count, int steps, bool shrink = true, bool swarm = false) {
  rc::detail::TestParams params;
  params.seed = seed;
  params.maxSuccess = count;
  params.maxSize = steps;
  params.disableShrinking = !shrink;
  rc::detail::TestMetadata metadata;
  metadata.id = "sequences/" + std::to_string(seed);
  const auto result = rc::detail::checkTestable([steps, swarm] { OneSequence(steps, swarm); }, metadata, params);
  if (result.is<rc::detail::SuccessResult>()) return std::nullopt;
  std::ostringstream message;
  rc::detail::printResultMessage(result, message);
  if (!result.is<rc::detail::FailureResult>()) return message.str();
  return SequenceText(LastFailed());
}

std::vector<Step> ReadSteps(const std::string& text) {
  std::vector<Step> steps;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (const auto step = Step::Parse(line)) steps.push_back(*step);
    else ADD_FAILURE() << "not a step: " << line;
  }
  return steps;
}

bool CanMount() { return ::geteuid() == 0; }

// CI: these seeds, each a few sequences of up to 16 steps.
struct SeedCase {
  const char* name;
  uint64_t seed;
  const char* knownFault = nullptr;  // a fault not mended yet that the seed finds: skipped
};
constexpr SeedCase kSeeds[] = {
    {"Seed1", 1},
    {"Seed2", 2}, {"Seed3", 3}, {"Seed4", 4}, {"Seed5", 5},   {"Seed6", 6},
    {"Seed7", 7}, {"Seed8", 8}, {"Seed9", 9}, {"Seed10", 10}, {"Seed11", 11}, {"Seed12", 12},
};
class FixedSeeds : public ::testing::TestWithParam<SeedCase> {};

TEST_P(FixedSeeds, EveryStepKeepsEveryInvariant) {
  if (!CanMount()) GTEST_SKIP() << "the destination disk is a tmpfs the test mounts (root)";
  if (GetParam().knownFault && !std::getenv("TALVO_SEQUENCES_KNOWN"))
    GTEST_SKIP() << "known fault: " << GetParam().knownFault << " (take the fault out of the seed's row once mended)";
  // Unshrunk here, within CI's time; scripts/sequences --seed shrinks it.
  const auto failed = Sequences(GetParam().seed, 3, 16, false);
  EXPECT_FALSE(failed) << "shrunk failing sequence (scripts/sequences --replay <file> with these lines):\n" << *failed;
}

INSTANTIATE_TEST_SUITE_P(Sequences, FixedSeeds,
                         ::testing::ValuesIn(kSeeds),
                         [](const auto& info) { return std::string(info.param.name); });

// The kept sequences, replayed step by step.
std::vector<std::string> KeptFiles() {
  std::vector<std::string> names;
  const std::string folder = tree::Source("/tests/sequences/kept");
  if (fs::exists(folder))
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".steps") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class KeptSequences : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptSequences, ReplayKeepingEveryInvariant) {
  if (!CanMount()) GTEST_SKIP() << "the destination disk is a tmpfs the test mounts (root)";
  const std::string file = tree::Source("/tests/sequences/kept/" + GetParam() + ".steps");
  const std::string text = TempDir::ReadFile(file);
  const size_t known = text.find("# known fault:");
  if (known != std::string::npos && !std::getenv("TALVO_SEQUENCES_KNOWN"))
    GTEST_SKIP() << text.substr(known, text.find('\n', known) - known) << " (delete that line of " << file
                 << " once it is mended)";
  const auto fault = Replay(ReadSteps(text));
  EXPECT_FALSE(fault) << *fault;
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeptSequences, ::testing::ValuesIn(KeptFiles()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// scripts/sequences: SEQUENCES_REPLAY=<file>, or SEQUENCES_MINUTES of seeds from SEQUENCES_SEED
// on, each SEQUENCES_PER_SEED sequences of up to SEQUENCES_STEPS steps, each of a swarm of its own
// (SEQUENCES_SWARM=0: every kind at its weight). A failure's shrunk
// sequence is printed and kept in SEQUENCES_OUT (a folder, the current one by default).
TEST(Sequences, LongRun) {
  const char* replay = std::getenv("SEQUENCES_REPLAY");
  const char* minutes = std::getenv("SEQUENCES_MINUTES");
  if (!replay && !minutes) GTEST_SKIP() << "started by scripts/sequences";
  if (!CanMount()) GTEST_SKIP() << "the destination disk is a tmpfs the test mounts (root)";
  if (replay) {
    const auto fault = Replay(ReadSteps(TempDir::ReadFile(replay)));
    std::cout << "replayed " << Taken().steps << " steps: " << (fault ? *fault : std::string("every invariant held"))
              << "\n";
    EXPECT_FALSE(fault);
    return;
  }
  const auto env = [](const char* name, long long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
  };
  const int steps = static_cast<int>(env("SEQUENCES_STEPS", 30)), perSeed = static_cast<int>(env("SEQUENCES_PER_SEED", 5));
  const std::string out = std::getenv("SEQUENCES_OUT") ? std::getenv("SEQUENCES_OUT") : ".";
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::seconds(static_cast<long long>(std::atof(minutes) * 60));
  int failures = 0;
  for (uint64_t seed = static_cast<uint64_t>(env("SEQUENCES_SEED", 1)); std::chrono::steady_clock::now() < end; ++seed) {
    const auto failed = Sequences(seed, perSeed, steps, true, env("SEQUENCES_SWARM", 1) != 0);
    const long long seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    std::cout << "seed " << seed << ": " << (failed ? "FAILED" : "held") << "; so far " << Taken().sequences
              << " sequences, " << Taken().steps << " steps, " << seconds << " s" << std::endl;
    if (!failed) continue;
    ++failures;
    const std::string file = out + "/failed-seed-" + std::to_string(seed) + ".steps";
    std::ofstream(file) << *failed;
    std::cout << "shrunk failing sequence, kept in " << file << ":\n" << *failed << std::endl;
  }
  const std::string pairs = out + "/sequence-kind-pairs.txt";
  std::ofstream(pairs) << Taken().Pairs();
  std::cout << "the sequences by the pairs of step kinds they took: " << pairs << std::endl;
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace sequences
