// The orders of the media without a run: which media are visited, asked for and skipped, in
// which turn, with media that are present (their label in their folder) or missing.
#include "recovery/recovery_media_order.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/drive_form.h"
#include "support/temp_dir.h"

namespace {

// Takes up a medium's pending versions when visited, and notes each visit ("5") and skip ("-5").
class NotedVisits : public RecoveryMediaOrder::Visits {
 public:
  explicit NotedVisits(PendingSet& pending) : pending_(pending) {}
  bool RestoreFromMedium(int medium) override {
    visits.push_back(std::to_string(medium));
    bool restored = false;
    for (size_t i = 0; i < pending_.Entries(medium).size(); ++i)
      if (pending_.Entries(medium)[i].Live) {
        pending_.Remove(medium, i);
        if (order) order->Progressed();
        restored = true;
      }
    return restored;
  }
  bool SkipMedium(ArchiveMediumRecord& medium) override {
    visits.push_back("-" + std::to_string(medium.Index));
    for (size_t i = 0; i < pending_.Entries(medium.Index).size(); ++i)
      if (pending_.Entries(medium.Index)[i].Live) pending_.Remove(medium.Index, i);
    return moved;
  }
  bool Aborted() const override { return false; }

  RecoveryMediaOrder* order = nullptr;
  std::vector<std::string> visits;
  bool moved = true;  // what a skip answers: the versions found other copies

 private:
  PendingSet& pending_;
};

// Skips every medium it is asked for; several at once are not chosen.
class SkipEveryMediumUi : public HeadlessRecoveryUi {
 public:
  MediumAnswer RequestMedium(ArchiveMediumRecord& medium, bool wrongFilesFound, char foundDrive) override {
    HeadlessRecoveryUi::RequestMedium(medium, wrongFilesFound, foundDrive);
    return kMediumSkip;
  }
};

class MediaOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IsolateEnvironment(dir_);
    primary_.Index = 0;
  }

  // Medium `index` archived on `day` of May 2024 with `pending` versions waiting; present when
  // its label lies in its folder.
  void Medium(int index, int day, int pending, bool present) {
    auto m = std::make_unique<ArchiveMediumRecord>();
    m->Index = index;
    m->MediaID = 40 + index;
    m->Time = TimeValue(2024, 5, day, 10, 0, 0, -1);
    const std::string folder = "medium" + std::to_string(index);
    m->DatPath = DriveForm(dir_ / folder);
    if (present)
      dir_.WriteFile(folder + "/ArchMark.dat",
                     "#0 Chronoarchive Archive Media\r\nMediaID: " + std::to_string(m->MediaID) + "\r\n");
    for (int i = 0; i < pending; ++i) pending_.Add(index, VersionHandle{});
    media_[index] = m.get();
    records_.push_back(std::move(m));
  }

  // The visits of one run of the order.
  std::vector<std::string> Visit(RecoveryUi& ui, bool oldestMedia, bool moved = true) {
    RecoveryRequest request;
    request.OldestMedia = oldestMedia;
    NotedVisits visits(pending_);
    visits.moved = moved;
    RecoveryMediaOrder order(visits, ui, request, media_, primary_, pending_, stop_);
    visits.order = &order;
    order.Run();
    return visits.visits;
  }

  TempDir dir_;
  PendingSet pending_;
  MediaMap media_;
  std::vector<std::unique_ptr<ArchiveMediumRecord>> records_;
  ArchiveMediumRecord primary_;
  RecoveryStop stop_{nullptr};
};

}  // namespace

TEST_F(MediaOrderTest, TheDefaultOrderTakesThePresentMediaThenAsksForTheMissingOnes) {
  pending_.Add(0, VersionHandle{});
  Medium(1, 20, 1, false);
  Medium(2, 21, 1, true);
  Medium(3, 22, 2, false);
  HeadlessRecoveryUi ui;
  EXPECT_EQ(Visit(ui, false), (std::vector<std::string>{"0", "2"}));
  // The two missing ones in one question; a run without a user cancels it.
  EXPECT_EQ(ui.Log(), (std::vector<std::string>{"media list 2"}));
  EXPECT_TRUE(stop_.Stopped());
}

TEST_F(MediaOrderTest, TheDefaultOrderAsksForALastMissingMediumAlone) {
  Medium(1, 20, 1, false);
  HeadlessRecoveryUi ui;
  EXPECT_TRUE(Visit(ui, false).empty());
  EXPECT_EQ(ui.Log(), (std::vector<std::string>{"medium 1"}));
  EXPECT_TRUE(stop_.Stopped());
}

TEST_F(MediaOrderTest, TheOldestMediaOrderStartsAtAPresentMediumThenGoesOldestFirst) {
  primary_.Time = TimeValue(2024, 5, 25, 10, 0, 0, -1);
  pending_.Add(0, VersionHandle{});
  Medium(1, 20, 1, false);
  Medium(2, 21, 1, true);
  Medium(3, 19, 1, true);
  SkipEveryMediumUi ui;
  // The first present medium, then from the oldest: 3 is done already, 1 is skipped, the
  // primary disks come last by their time.
  EXPECT_EQ(Visit(ui, true), (std::vector<std::string>{"2", "3", "-1", "0"}));
  EXPECT_EQ(ui.Log(), (std::vector<std::string>{"medium 1"}));
  EXPECT_FALSE(stop_.Stopped());
}

TEST_F(MediaOrderTest, ASkippedMediumWhoseVersionsHaveNoOtherCopyStops) {
  Medium(1, 20, 1, false);
  Medium(2, 21, 1, true);
  SkipEveryMediumUi ui;
  EXPECT_EQ(Visit(ui, true, false), (std::vector<std::string>{"2", "-1"}));
  EXPECT_TRUE(stop_.Stopped());
}
