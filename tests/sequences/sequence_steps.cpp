#include "sequences/sequence_steps.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <ostream>
#include <random>

namespace sequences {
namespace {

// The top folder of a source path ("" for a file at the top).
std::string TopFolder(const std::string& path) {
  const size_t slash = path.find('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A file's bytes: its version and path first, so two versions differ, then text of several scripts.
std::string Content(const std::string& path, int size, int seed) {
  std::string out = "v" + std::to_string(seed) + " " + path + "\n";
  static const std::string fill = "Zeile äöü Ωψ 日本語 line\r\n";
  while (out.size() < static_cast<size_t>(size)) out += fill;
  out.resize(static_cast<size_t>(size));
  return out;
}

std::string LargeContent(int megabytes, int seed) {
  std::mt19937_64 random(static_cast<uint64_t>(seed));
  std::string out(static_cast<size_t>(megabytes) << 20, '\0');
  for (size_t i = 0; i + 8 <= out.size(); i += 8) {
    const uint64_t word = random();
    for (int b = 0; b < 8; ++b) out[i + b] = static_cast<char>(word >> (8 * b));
  }
  return out;
}

// A new file name: a folder and a name of several scripts, numbered so that it is the only one.
rc::Gen<std::string> NewName(const Plan& plan) {
  std::vector<std::string> folders{"", "docs/", "Grüße/", "日本語/", "deep/er/", "d1/"};
  std::vector<std::string> usable;
  for (const auto& f : folders)
    if (!plan.links.count(TopFolder(f + "x"))) usable.push_back(f);
  const std::string number = std::to_string(plan.names);
  return rc::gen::apply(
      [number](const std::string& folder, const std::string& stem, const std::string& ext) {
        return folder + stem + "-" + number + ext;
      },
      rc::gen::elementOf(usable), rc::gen::element<std::string>("note", "ψυχή", "файл", "résumé", "space name", "x"),
      rc::gen::element<std::string>(".txt", ".dat", ""));
}

rc::Gen<Step> Made(std::string kind, std::vector<rc::Gen<std::string>> args);

rc::Gen<std::string> Number(int from, int to) {
  // Over the whole range at any size (RapidCheck keeps small sizes near the start).
  return rc::gen::map(rc::gen::resize(100, rc::gen::inRange(from, to + 1)), [](int n) { return std::to_string(n); });
}
rc::Gen<std::string> Just(const std::string& text) { return rc::gen::just(text); }

bool Strace() {
  static const bool there = ::access("/usr/bin/strace", X_OK) == 0;
  return there;
}

int ToInt(const std::string& text) { return std::atoi(text.c_str()); }

// One kind of step. A new kind is one more row of Kinds().
struct Kind {
  const char* name;
  int weight;
  // Whether a step of this kind can be made after the plan, and made.
  std::function<bool(const Plan&)> possible;
  std::function<rc::Gen<Step>(const Plan&)> make;
  // Whether this step (made, shrunk or read) can be taken after the plan.
  std::function<bool(const Plan&, const Step&)> allowed;
  std::function<void(Plan&, const Step&)> apply;
  // On the real system; true when the run checks (every stored version restores) follow.
  std::function<bool(World&, const Step&)> take;
};

bool FreeName(const Plan& plan, const std::string& path) {
  return !path.empty() && !plan.files.count(path) && !plan.links.count(TopFolder(path));
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds{
      // A new file, or a change of one; its size and the version its bytes carry.
      {"write", 8, [](const Plan&) { return true; },
       [](const Plan& plan) {
         rc::Gen<std::string> path = plan.files.empty()
                                         ? NewName(plan)
                                         : rc::gen::oneOf(NewName(plan), rc::gen::elementOf(plan.files));
         return Made("write", {path, Number(0, 4000), Just(std::to_string(plan.names))});
       },
       [](const Plan& plan, const Step& s) {
         return s.args.size() == 3 && (plan.files.count(s.args[0]) || FreeName(plan, s.args[0]));
       },
       [](Plan& plan, const Step& s) {
         plan.files.insert(s.args[0]);
         ++plan.names;
       },
       [](World& w, const Step& s) {
         w.Write(s.args[0], Content(s.args[0], ToInt(s.args[1]), ToInt(s.args[2])));
         return false;
       }},
      // A large file of random bytes.
      {"large", 1, [](const Plan& plan) { return !plan.links.count("big"); },
       [](const Plan& plan) {
         return Made("large", {Just("big/large-" + std::to_string(plan.names) + ".bin"), Number(2, 6),
                               Just(std::to_string(plan.names))});
       },
       [](const Plan& plan, const Step& s) { return s.args.size() == 3 && FreeName(plan, s.args[0]); },
       [](Plan& plan, const Step& s) {
         plan.files.insert(s.args[0]);
         ++plan.names;
       },
       [](World& w, const Step& s) {
         w.Write(s.args[0], LargeContent(ToInt(s.args[1]), ToInt(s.args[2])));
         return false;
       }},
      {"delete", 2, [](const Plan& plan) { return !plan.files.empty(); },
       [](const Plan& plan) { return Made("delete", {rc::gen::elementOf(plan.files)}); },
       [](const Plan& plan, const Step& s) { return s.args.size() == 1 && plan.files.count(s.args[0]); },
       [](Plan& plan, const Step& s) { plan.files.erase(s.args[0]); },
       [](World& w, const Step& s) {
         w.Delete(s.args[0]);
         return false;
       }},
      {"rename", 2, [](const Plan& plan) { return !plan.files.empty(); },
       [](const Plan& plan) { return Made("rename", {rc::gen::elementOf(plan.files), NewName(plan)}); },
       [](const Plan& plan, const Step& s) {
         return s.args.size() == 2 && plan.files.count(s.args[0]) && FreeName(plan, s.args[1]);
       },
       [](Plan& plan, const Step& s) {
         plan.files.erase(s.args[0]);
         plan.files.insert(s.args[1]);
         ++plan.names;
       },
       [](World& w, const Step& s) {
         w.Rename(s.args[0], s.args[1]);
         return false;
       }},
      // A folder of the source replaced by a link to it elsewhere: not followed, not backed up.
      {"link", 1,
       [](const Plan& plan) {
         for (const auto& f : plan.files)
           if (!TopFolder(f).empty()) return true;
         return false;
       },
       [](const Plan& plan) {
         std::set<std::string> folders;
         for (const auto& f : plan.files)
           if (!TopFolder(f).empty()) folders.insert(TopFolder(f));
         return Made("link", {rc::gen::elementOf(folders)});
       },
       [](const Plan& plan, const Step& s) {
         if (s.args.size() != 1 || plan.links.count(s.args[0])) return false;
         for (const auto& f : plan.files)
           if (TopFolder(f) == s.args[0]) return true;
         return false;
       },
       [](Plan& plan, const Step& s) {
         plan.links.insert(s.args[0]);
         for (auto it = plan.files.begin(); it != plan.files.end();)
           it = TopFolder(*it) == s.args[0] ? plan.files.erase(it) : std::next(it);
       },
       [](World& w, const Step& s) {
         w.ReplaceFolderByLink(s.args[0]);
         return false;
       }},
      // The job from a configuration file, loaded with Chronoarchive /L: plain copies, ZIP
      // parts with a password, plain copies or ZIP parts on the suite's FTP server (the last in
      // the long runs' swarms only: CI's seeds take the sequences they always took).
      {"job", 6, [](const Plan& plan) { return !plan.job; },
       [](const Plan& plan) {
         if (plan.swarm)
           return Made("job", {rc::gen::weightedElement<std::string>({{3, "plain"}, {3, "zip"}, {2, "ftp"}, {2, "ftp-zip"}})});
         return Made("job", {rc::gen::weightedElement<std::string>({{3, "plain"}, {3, "zip"}, {2, "ftp"}})});
       },
       [](const Plan& plan, const Step& s) {
         // The server a killed one would be started by the job, and the disk it serves is the
         // one the job's steps leave alone.
         return !plan.job && s.args.size() == 1 &&
                !(s.args[0].rfind("ftp", 0) == 0 && (plan.serverDown || plan.readOnly || plan.unplugged));
       },
       [](Plan& plan, const Step& s) {
         plan.job = true;
         plan.ftp = s.args[0].rfind("ftp", 0) == 0;
       },
       [](World& w, const Step& s) {
         if (s.args[0].rfind("ftp", 0) == 0) w.MakeFtpJob(s.args[0] == "ftp-zip");
         else w.MakeJob(s.args[0] == "zip");
         return false;
       }},
      // ChronoCopy as the scheduler starts it (every job in turn), on the test date or the day
      // after, or on the test date with the job's next run set to be a full backup.
      {"run", 7, [](const Plan& plan) { return plan.job; },
       [](const Plan&) {
         return Made("run", {rc::gen::weightedElement<std::string>({{3, "same-day"}, {3, "next-day"}, {1, "full"}})});
       },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.size() == 1; },
       [](Plan& plan, const Step&) {
         plan.ranOnDisk = plan.ranOnDisk || (!plan.readOnly && !plan.unplugged);
         plan.second.ranOnDisk = plan.second.ranOnDisk || (plan.second.job && !plan.second.readOnly && !plan.second.unplugged);
       },
       [](World& w, const Step& s) {
         if (s.args[0] == "next-day") w.MoveClock(1);
         if (s.args[0] == "full") w.AskFullBackup();
         w.Run();
         return true;
       }},
      // A run killed at a fixed moment: its nth whole copy, or a thread's nth rename,
      // renameat2 or fdatasync (strace injects the kill; the same moment on every replay).
      {"kill", 5, [](const Plan& plan) { return plan.job; },
       [](const Plan&) {
         return Made("kill", {rc::gen::element<std::string>("copied", "rename", "renameat2", "fdatasync"), Number(1, 4)});
       },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.size() == 2; },
       [](Plan& plan, const Step&) {
         plan.ranOnDisk = plan.ranOnDisk || (!plan.readOnly && !plan.unplugged);
         plan.second.ranOnDisk = plan.second.ranOnDisk || (plan.second.job && !plan.second.readOnly && !plan.second.unplugged);
       },
       [](World& w, const Step& s) {
         if (s.args[0] == "copied") {
           w.Run({}, "TALVO_KILL_AT_STEP=copied:" + s.args[1]);
         } else if (Strace()) {
           w.Run({"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + s.args[0], "-e",
                  "inject=" + s.args[0] + ":signal=KILL:when=" + s.args[1]});
         } else {
           w.Run({}, "TALVO_KILL_AT_STEP=copied:" + s.args[1]);
         }
         return true;
       }},
      // A run during which the date folder it makes, or a subfolder of it, is moved elsewhere on
      // the disk or removed, after its nth whole copy (on a job's own disk, with no second job
      // to tell the copies apart). Weight 0: CI's seeds take the sequences they always took; the
      // long runs' swarms favour it.
      {"moved", 0,
       [](const Plan& plan) { return plan.job && !plan.ftp && !plan.second.job && !plan.readOnly && !plan.unplugged; },
       [](const Plan&) {
         return Made("moved", {rc::gen::element<std::string>("date", "sub"), rc::gen::element<std::string>("move", "remove"),
                               Number(1, 3)});
       },
       [](const Plan& plan, const Step& s) {
         return plan.job && !plan.ftp && !plan.second.job && s.args.size() == 3 && (s.args[0] == "date" || s.args[0] == "sub") &&
                (s.args[1] == "move" || s.args[1] == "remove");
       },
       [](Plan& plan, const Step&) { plan.ranOnDisk = plan.ranOnDisk || (!plan.readOnly && !plan.unplugged); },
       [](World& w, const Step& s) {
         w.MoveClock(1);
         w.RunMovingFolder(s.args[0], s.args[1], ToInt(s.args[2]));
         return true;
       }},
      // The destination disk: write-protected, pulled, mended.
      {"unwritable", 1, [](const Plan& plan) { return !plan.readOnly && !plan.unplugged && !plan.ftp; },
       [](const Plan&) { return Made("unwritable", {}); },
       [](const Plan& plan, const Step&) { return !plan.readOnly && !plan.unplugged && !plan.ftp; },
       [](Plan& plan, const Step&) { plan.readOnly = true; },
       [](World& w, const Step&) {
         w.SetReadOnly(true);
         return false;
       }},
      {"unplug", 1, [](const Plan& plan) { return !plan.readOnly && !plan.unplugged && plan.ranOnDisk && !plan.ftp; },
       [](const Plan&) { return Made("unplug", {}); },
       [](const Plan& plan, const Step&) { return !plan.readOnly && !plan.unplugged && plan.ranOnDisk && !plan.ftp; },
       [](Plan& plan, const Step&) { plan.unplugged = true; },
       [](World& w, const Step&) {
         w.Unplug();
         return false;
       }},
      // Another disk in the destination's place (the job must not take it for its own); mend
      // puts the job's disk back. For the plan the job's disk is away.
      {"swap", 1, [](const Plan& plan) { return !plan.readOnly && !plan.unplugged && plan.ranOnDisk; },
       [](const Plan&) { return Made("swap", {}); },
       [](const Plan& plan, const Step& s) { return !plan.readOnly && !plan.unplugged && plan.ranOnDisk && s.args.empty(); },
       [](Plan& plan, const Step&) { plan.unplugged = true; },
       [](World& w, const Step&) {
         w.SwapDisk();
         return false;
       }},
      // Mended: the disk plugged in, writable and with its room again, a killed FTP server started
      // again on its port and folder.
      {"mend", 3, [](const Plan& plan) { return plan.readOnly || plan.unplugged || plan.full || plan.serverDown; },
       [](const Plan&) { return Made("mend", {}); },
       [](const Plan& plan, const Step&) { return plan.readOnly || plan.unplugged || plan.full || plan.serverDown; },
       [](Plan& plan, const Step&) { plan.readOnly = plan.unplugged = plan.full = plan.serverDown = false; },
       [](World& w, const Step&) {
         w.PlugIn();
         w.StartServerIfKilled();
         return false;
       }},
      // The destination disk full up to a few kilobytes (mend gives it its room back).
      {"full", 1, [](const Plan& plan) { return !plan.readOnly && !plan.unplugged && !plan.full; },
       [](const Plan&) { return Made("full", {Number(0, 64)}); },
       [](const Plan& plan, const Step& s) {
         return !plan.readOnly && !plan.unplugged && !plan.full && s.args.size() == 1;
       },
       [](Plan& plan, const Step&) { plan.full = true; },
       [](World& w, const Step& s) {
         w.FillDisk(ToInt(s.args[0]));
         return false;
       }},
      // The maintenance program as the scheduler starts it; what was stored still restores.
      {"maintenance", 1, [](const Plan& plan) { return plan.job; },
       [](const Plan&) { return Made("maintenance", {}); },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.empty(); }, [](Plan&, const Step&) {},
       [](World& w, const Step&) {
         w.RunMaintenance();
         return true;
       }},
      // The job's deletion rules changed: keep the newest N backups, delete those older than N
      // days, or none.
      {"rules", 1, [](const Plan& plan) { return plan.job; },
       [](const Plan&) {
         return rc::gen::oneOf(Made("rules", {Just("count"), Number(1, 4)}), Made("rules", {Just("age"), Number(1, 6)}),
                               Made("rules", {Just("off"), Just("0")}));
       },
       [](const Plan& plan, const Step& s) {
         return plan.job && s.args.size() == 2 && (s.args[0] == "count" || s.args[0] == "age" || s.args[0] == "off");
       },
       [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.SetRules(s.args[0], ToInt(s.args[1]));
         return false;
       }},
      // A restore as the Backup-Browser's Recover makes it: into a new folder, into the source
      // itself, or one folder into the source (its parent), answering Yes or No to every
      // "overwrite" question. Not where a folder is a link: the restore would go through it.
      {"restore-to", 2, [](const Plan& plan) { return plan.job && plan.links.empty(); },
       [](const Plan&) {
         return Made("restore-to", {Number(0, 9), rc::gen::element<std::string>("new", "source", "parent"),
                                    rc::gen::element<std::string>("yes", "no")});
       },
       [](const Plan& plan, const Step& s) { return plan.job && plan.links.empty() && s.args.size() == 3; },
       [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.RestoreTo(ToInt(s.args[0]), s.args[1], s.args[2] == "yes");
         return false;
       }},
      // A restore into a new folder killed after its nth written block, then the next restore
      // into the folder.
      {"restore-kill", 1, [](const Plan& plan) { return plan.job; },
       [](const Plan&) { return Made("restore-kill", {Number(0, 9), Number(1, 6)}); },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.size() == 2; }, [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.RestoreKilled(ToInt(s.args[0]), ToInt(s.args[1]));
         return false;
       }},
      // A restore killed at one of its own moments (its record's sync, the rename of the
      // record's work file, the next syncs and renames, a written block), then the same restore
      // or one into the folder above it, its questions counted. Weight 0, as "moved".
      {"restore-kill-at", 0, [](const Plan& plan) { return plan.job; },
       [](const Plan&) {
         return Made("restore-kill-at", {Number(0, 9), rc::gen::element<std::string>("fdatasync", "rename", "renameat2", "block"),
                                         Number(1, 3), rc::gen::element<std::string>("same", "parent")});
       },
       [](const Plan& plan, const Step& s) {
         return plan.job && s.args.size() == 4 && (s.args[3] == "same" || s.args[3] == "parent");
       },
       [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.RestoreKilledAtCall(ToInt(s.args[0]), s.args[1], ToInt(s.args[2]), s.args[3]);
         return false;
       }},
      // A restore onto an ext4 image whose power is cut at a share of its bytes (slow: a new
      // image each time), then the next restore into the folder.
      {"restore-cut", 1, [](const Plan& plan) { return plan.job; },
       [](const Plan&) {
         return Made("restore-cut", {Number(0, 9), rc::gen::element<std::string>("5", "35", "65", "95", "100")});
       },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.size() == 2; }, [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.RestoreCut(ToInt(s.args[0]), ToInt(s.args[1]));
         return false;
       }},
      // The "CX Shutdown" desktop entry with no copy due: the session command (a stub) refuses
      // or answers without ending the session; no later step may end the session.
      {"shutdown", 1, [](const Plan&) { return true; },
       [](const Plan&) { return Made("shutdown", {rc::gen::element<std::string>("refuse", "record")}); },
       [](const Plan&, const Step& s) { return s.args.size() == 1; }, [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.ShutdownEntry(s.args[0] == "refuse");
         return false;
       }},
      // The FTP server killed between two steps, or during a run (once the run reaches its
      // date directory on the server): the runs of FTP jobs fail until it is mended.
      {"server", 2, [](const Plan& plan) { return (plan.ftp || plan.second.ftp) && !plan.serverDown; },
       [](const Plan&) { return Made("server", {rc::gen::element<std::string>("killed", "killed-in-run")}); },
       [](const Plan& plan, const Step& s) {
         return (plan.ftp || plan.second.ftp) && !plan.serverDown && s.args.size() == 1 &&
                (s.args[0] == "killed" || s.args[0] == "killed-in-run");
       },
       [](Plan& plan, const Step& s) {
         plan.serverDown = true;
         if (s.args[0] == "killed") return;
         plan.ranOnDisk = plan.ranOnDisk || (!plan.readOnly && !plan.unplugged);
         plan.second.ranOnDisk = plan.second.ranOnDisk || (plan.second.job && !plan.second.readOnly && !plan.second.unplugged);
       },
       [](World& w, const Step& s) {
         if (s.args[0] == "killed") {
           w.KillServer();
           return false;
         }
         w.RunKillingServer();
         return true;
       }},
      // The test date moved: a day or two ahead, a month ahead, or back; or the time of day
      // across the day change at 03:00: to 02:30 of the next calendar day (still the test date's
      // day), and on to 03:30 (the next day).
      {"clock", 3, [](const Plan&) { return true; },
       [](const Plan&) {
         return Made("clock", {rc::gen::weightedOneOf<std::string>({{4, Number(1, 3)},
                                                                     {1, Number(30, 45)},
                                                                     {2, Number(-3, -1)},
                                                                     {2, rc::gen::element<std::string>("02:30", "03:30")}})});
       },
       [](const Plan&, const Step& s) {
         return s.args.size() == 1 && (s.args[0].find(':') == std::string::npos || s.args[0] == "02:30" || s.args[0] == "03:30");
       },
       [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         if (s.args[0] == "02:30" || s.args[0] == "03:30") w.MoveTimeOfDay(s.args[0] == "02:30");
         else w.MoveClock(ToInt(s.args[0]));
         return false;
       }},
      // A restore as of one of the stored dates into a new folder, checked file by file.
      {"restore", 2, [](const Plan& plan) { return plan.job; },
       [](const Plan&) { return Made("restore", {Number(0, 9)}); },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.size() == 1; }, [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.RestoreListed(ToInt(s.args[0]));
         return false;
       }},
      // The same through the Backup-Browser's window on a desktop: a date row chosen, Recover.
      {"browse", 1, [](const Plan& plan) { return plan.job; },
       [](const Plan&) { return Made("browse", {Number(0, 9)}); },
       [](const Plan& plan, const Step& s) { return plan.job && s.args.size() == 1; }, [](Plan&, const Step&) {},
       [](World& w, const Step& s) {
         w.BrowseAndRecover(ToInt(s.args[0]));
         return false;
       }},
  };
  return kinds;
}

const Kind* KindOf(const std::string& name) {
  for (const Kind& k : Kinds())
    if (name == k.name) return &k;
  return nullptr;
}

// Steps on the second job: the kinds that act on one job's source or disk, and the full-backup
// run of it; their text ends in "second" (a text without it acts on the first job).
constexpr const char* kSecond = "second";
const std::set<std::string>& SourceKinds() {
  static const std::set<std::string> kinds{"write", "large", "delete", "rename", "link", "job"};
  return kinds;
}
const std::set<std::string>& DiskKinds() {
  static const std::set<std::string> kinds{"unwritable", "unplug", "mend", "restore"};
  return kinds;
}

bool OnSecond(const Step& step) {
  if (step.args.empty() || step.args.back() != kSecond) return false;
  return SourceKinds().count(step.kind) || DiskKinds().count(step.kind) ||
         (step.kind == "run" && step.args.size() == 2 && step.args[0] == "full");
}

Step WithoutSecond(Step step) {
  step.args.pop_back();
  return step;
}

void SwapSides(Plan& plan) {
  std::swap(plan.files, plan.second.files);
  std::swap(plan.links, plan.second.links);
  std::swap(plan.job, plan.second.job);
  std::swap(plan.readOnly, plan.second.readOnly);
  std::swap(plan.unplugged, plan.second.unplugged);
  std::swap(plan.ranOnDisk, plan.second.ranOnDisk);
  std::swap(plan.ftp, plan.second.ftp);
}

Plan Swapped(Plan plan) {
  SwapSides(plan);
  return plan;
}

// Whether a step on the second job fits: a first job made, and for the disk's steps and its
// runs the second job too.
bool SecondAllowed(const Plan& plan, const Step& step) {
  if (!plan.job) return false;
  if (!SourceKinds().count(step.kind) && !plan.second.job) return false;
  const Plan other = Swapped(plan);
  const Step own = WithoutSecond(step);
  if (step.kind == "run") return true;
  return KindOf(own.kind)->allowed(other, own);
}

rc::Gen<Step> OnSecondJob(rc::Gen<Step> step) {
  return rc::gen::map(std::move(step), [](Step s) {
    s.args.push_back(kSecond);
    return s;
  });
}

rc::Gen<Step> Made(std::string kind, std::vector<rc::Gen<std::string>> args) {
  rc::Gen<std::vector<std::string>> all = rc::gen::just(std::vector<std::string>{});
  for (auto& arg : args)
    all = rc::gen::apply(
        [](std::vector<std::string> before, const std::string& next) {
          before.push_back(next);
          return before;
        },
        all, arg);
  return rc::gen::map(all, [kind](std::vector<std::string> values) { return Step{kind, std::move(values)}; });
}

}  // namespace

std::string Step::Text() const {
  std::string text = kind;
  for (const std::string& a : args) {
    const bool quote = a.empty() || a.find_first_of(" \"\\") != std::string::npos;
    text += ' ';
    if (!quote) {
      text += a;
      continue;
    }
    text += '"';
    for (const char c : a) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::optional<Step> Step::Parse(const std::string& line) {
  std::vector<std::string> words;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      if (i >= line.size()) return std::nullopt;
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
    }
    words.push_back(word);
  }
  if (words.empty() || !KindOf(words[0])) return std::nullopt;
  return Step{words[0], std::vector<std::string>(words.begin() + 1, words.end())};
}

bool Allowed(const Plan& plan, const Step& step) {
  const Kind* kind = KindOf(step.kind);
  if (kind && OnSecond(step)) return SecondAllowed(plan, step);
  return kind && kind->allowed(plan, step);
}

void Apply(Plan& plan, const Step& step) {
  if (!OnSecond(step)) {
    KindOf(step.kind)->apply(plan, step);
    return;
  }
  SwapSides(plan);
  KindOf(step.kind)->apply(plan, WithoutSecond(step));
  SwapSides(plan);
}

void Take(World& world, const Step& step) {
  ++Taken().steps;
  const bool second = OnSecond(step);
  world.Select(second ? 2 : 1);
  const bool afterRun = KindOf(step.kind)->take(world, second ? WithoutSecond(step) : step);
  world.Check(step.Text(), afterRun);
  world.Select(1);
  static const bool verbose = std::getenv("SEQUENCES_VERBOSE") != nullptr;
  if (verbose) std::cout << "  " << step.Text() << "  -> " << world.State() << std::endl;
}

void TakenStep::checkPreconditions(const Plan& plan) const { RC_PRE(Allowed(plan, step_)); }

void TakenStep::run(const Plan&, World& world) const { Take(world, step_); }

void TakenStep::show(std::ostream& os) const { os << step_.Text(); }

rc::Gen<std::shared_ptr<const AnyStep>> NextStep(const Plan& plan) {
  // A kind by its weight among those possible now, then a step of it.
  std::vector<std::pair<int, rc::Gen<Step>>> choices;
  int total = 0;
  const auto weight = [&plan](const Kind& k) { return plan.swarm ? plan.swarm->Weight(k.name, k.weight) : k.weight; };
  for (const Kind& k : Kinds())
    if (weight(k) > 0 && k.possible(plan)) choices.emplace_back(total += weight(k), k.make(plan));
  // Once the first job is made, the steps on a second job's source and disk join in.
  if (plan.job) {
    const Plan other = Swapped(plan);
    for (const Kind& k : Kinds()) {
      const bool disk = DiskKinds().count(k.name) != 0;
      if (weight(k) == 0 || !(SourceKinds().count(k.name) || disk) || (disk && !other.job) || !k.possible(other))
        continue;
      choices.emplace_back(total += std::max(1, weight(k) / 2), OnSecondJob(k.make(other)));
    }
    if (other.job) choices.emplace_back(total += 1, rc::gen::just(Step{"run", {"full", kSecond}}));
  }
  return rc::gen::map(rc::gen::mapcat(rc::gen::resize(100, rc::gen::inRange(0, total)),
                                      [choices](int at) {
                                        for (const auto& [upTo, make] : choices)
                                          if (at < upTo) return make;
                                        return choices.back().second;
                                      }),
                      [](Step s) { return std::shared_ptr<const AnyStep>(std::make_shared<const TakenStep>(std::move(s))); });
}

std::optional<std::string> Replay(const std::vector<Step>& steps) {
  ++Taken().sequences;
  World world;
  Plan plan;
  for (const Step& step : steps) {
    if (!Allowed(plan, step)) continue;
    try {
      Take(world, step);
    } catch (const std::exception& e) {
      return step.Text() + ": " + e.what();
    }
    Apply(plan, step);
  }
  return std::nullopt;
}

int Swarm::Weight(const std::string& kind, int own) const {
  const auto it = weights.find(kind);
  return it == weights.end() ? own : it->second;
}

std::string Swarm::Text() const {
  std::string text;
  for (const auto& [kind, w] : weights) text += (text.empty() ? "" : " ") + kind + "=" + std::to_string(w);
  return text;
}

rc::Gen<std::shared_ptr<const Swarm>> AnySwarm() {
  // A sequence without a job or a run checks nothing, and one without writes has nothing to keep.
  static const std::set<std::string> always{"job", "run", "write"};
  std::vector<const Kind*> free;
  for (const Kind& k : Kinds())
    if (!always.count(k.name)) free.push_back(&k);
  return rc::gen::map(rc::gen::container<std::vector<int>>(free.size(), rc::gen::resize(100, rc::gen::inRange(0, 4))),
                      [free](const std::vector<int>& picks) {
                        auto swarm = std::make_shared<Swarm>();
                        for (size_t i = 0; i < free.size(); ++i)
                          swarm->weights[free[i]->name] = picks[i] == 0   ? 0
                                                          : picks[i] == 1 ? free[i]->weight
                                                          : picks[i] == 2 ? free[i]->weight * 4
                                                                          : std::max(8, free[i]->weight * 4);
                        return std::shared_ptr<const Swarm>(std::move(swarm));
                      });
}

void Counts::Met(const std::vector<Step>& steps) {
  std::set<std::string> kinds;
  for (const Step& s : steps) kinds.insert(s.kind);
  for (auto a = kinds.begin(); a != kinds.end(); ++a)
    for (auto b = std::next(a); b != kinds.end(); ++b) ++pairs[*a + "+" + *b];
}

std::string Counts::Pairs() const {
  std::string text;
  for (const auto& [pair, n] : pairs) text += pair + " " + std::to_string(n) + "\n";
  return text;
}

Counts& Taken() {
  static Counts counts;
  return counts;
}

}  // namespace sequences
