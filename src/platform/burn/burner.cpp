/*
 * Writes files and folders as ISO 9660 sessions to optical media or disk files, with libisofs
 * building the image and libburn writing it. Initialize and SetDevice come first; CreateDir and
 * AddFile only collect a project, which Prepare, or Burn when no image is ready, turns into an
 * image on top of the newest session's tree. Burn starts the write and leaves a poller thread to
 * send the events, finish a grown medium and take the drive again. Impl holds the state under one
 * mutex; the burning flag is atomic, so calls can refuse with kBusy without the lock.
 */
#include "platform/burn/burner.h"

#include <stdint.h>
#include <sys/types.h>

#include <fcntl.h>
#include <unistd.h>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/burn/medium_source.h"

namespace cdburn {

using namespace burn;  // libburn declares itself in a namespace of that name under C++

namespace {

constexpr int kSystemArea = 32 * kBlock;
// Covers the same 32 blocks as kSystemArea, which WriteSystemArea rewrites after a burn; a session
// that started lower would lose its beginning.
constexpr int kFirstGrownSession = 32;  // later sessions leave blocks 0-31 for the newest descriptors
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kAbortPollInterval = std::chrono::microseconds(200);
// At kPollInterval between tries, Burn waits about 5 seconds (50 * 100 ms) for the drive before it
// gives kBusy.
constexpr int kWriteTries = 50;
constexpr int kStillBusy = 0x00020102;  // libburn: "A drive operation is still going on"

bool OverwritableProfile(int profile) {
  return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x2a || profile == 0x43;
}

struct ProjectEntry {
  bool dir = false;
  std::string source;  // files: the Linux path
  std::string parent;  // "/" or "/a/b"
  std::string name;
};

std::string Join(const std::string& parent, const std::string& name) {
  return parent == "/" || parent.empty() ? "/" + name : parent + "/" + name;
}

}  // namespace

struct Burner::Impl {
  mutable std::mutex mu;
  bool initialized = false;
  std::vector<std::string> pseudo;
  // drive is taken from infos[0], so the two are set and cleared together: the drive is released
  // before the list is freed.
  burn_drive_info* infos = nullptr;
  burn_drive* drive = nullptr;
  std::string address;
  BurnOptions options;
  // In the order of the calls. BuildImage looks each parent up in the tree built so far, so a
  // directory has to be listed before what goes into it, unless an earlier session already holds
  // it.
  std::vector<ProjectEntry> project;

  // The medium as last seen.
  bool growing = false;       // sessions grow in place (disk files, overwritable media)
  bool appendable = false;    // holds a session that a new one continues
  // Block where the next session starts. The addresses inside the image count from it, so
  // CreateSource and the start byte in Burn must see the same value.
  int nextWritable = 0;
  int importStart = 0;        // where the newest session's descriptors are read

  IsoImage* image = nullptr;  // the prepared project
  double imageSize = 0;
  IsoImage* reader = nullptr; // the newest session, read back
  IsoDataSource* readerSource = nullptr;
  // The first 32 blocks of a growing medium: Medium reads them in, libisofs puts the new
  // descriptors into them, and WriteSystemArea writes them back.
  std::vector<uint8_t> overwrite = std::vector<uint8_t>(kSystemArea);

  std::atomic<bool> burning{false};
  // An abort asked for while the library could not take it yet (see Burner::Abort).
  std::atomic<bool> abortWanted{false};
  std::thread poller;
  std::string lastMessage;

  ~Impl() {
    if (poller.joinable()) {
      // When the poller's reference was the last one, this runs on the poller's own thread, which
      // cannot join itself.
      if (poller.get_id() == std::this_thread::get_id()) poller.detach();
      else poller.join();
    }
    DropImages();
    ReleaseDrive(false);
  }

  void DropImages() {
    if (image) iso_image_unref(image);
    image = nullptr;
    DropReader();
  }

  void DropReader() {
    if (reader) iso_image_unref(reader);
    reader = nullptr;
    if (readerSource) iso_data_source_unref(readerSource);
    readerSource = nullptr;
  }

  void ReleaseDrive(bool eject) {
    DropReader();
    if (drive) burn_drive_release(drive, eject ? 1 : 0);
    if (infos) burn_drive_info_free(infos);
    drive = nullptr;
    infos = nullptr;
  }

  int Grab() {
    ReleaseDrive(false);
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    // The library takes a writable char*, hence the terminated copy. On failure drive stays null,
    // and Medium and BuildImage then answer kNotInitialized.
    if (burn_drive_scan_and_grab(&infos, adr.data(), 1) != 1 || !infos) {
      infos = nullptr;
      Note();
      return kNotBurner;
    }
    drive = infos[0].drive;
    return kOk;
  }

  // Keeps the newest failure message of the libraries.
  void Note() { Drain(); }

  // Whether the queue holds the refusal of a write because the drive is still busy.
  bool Refused() { return Drain(kStillBusy); }

  // Empties libburn's queue and leaves the newest text in lastMessage, which keeps its old value
  // when nothing was queued. With a code in wanted it also tells whether any message taken out
  // carried that code.
  bool Drain(int wanted = 0) {
    int code = 0, os = 0;
    char text[BURN_MSGS_MESSAGE_LEN] = {0};
    char severity[80] = {0};
    bool found = false;
    while (burn_msgs_obtain(const_cast<char*>("SORRY"), &code, text, &os, severity) == 1) {
      lastMessage = text;
      if (wanted != 0 && code == wanted) found = true;
    }
    return found;
  }

  // Reads the medium's state afresh into info and into the fields above that later steps build on.
  // Without a disc it returns before touching them, so they still describe the medium seen before.
  int Medium(MediumInformation& info) {
    if (!drive) return kNotInitialized;
    const int role = burn_drive_get_drive_role(drive);
    int profile = 0;
    char profileName[80] = {0};
    burn_disc_get_profile(drive, &profile, profileName);
    const burn_disc_status status = burn_disc_get_status(drive);
    if (status == BURN_DISC_EMPTY) return kNoDisk;
    // Role 1 is a real drive; whatever has another role is handled as a disk file, which always
    // grows in place.
    growing = role != 1 || OverwritableProfile(profile);
    appendable = false;
    importStart = 0;
    double used = 0;
    if (growing) {
      const bool read = ReadBlocks(Access(), 0, 32, overwrite.data()) == 32;
      const uint32_t blocks = read ? VolumeBlocks(overwrite.data()) : 0;
      // libisofs expects the buffer to hold the old start of the medium or zeros, so a partial
      // read is wiped.
      if (!read) std::fill(overwrite.begin(), overwrite.end(), 0);
      appendable = blocks > 0;
      // Rounds up to a multiple of 32 blocks: a volume of 1000 blocks gives (1000 + 31) / 32 * 32
      // = 1024. A medium with no volume starts at 32.
      nextWritable = appendable ? static_cast<int>((blocks + 31) / 32 * 32) : kFirstGrownSession;
      used = appendable ? static_cast<double>(nextWritable) * kBlock : 0.0;
      info.diskStatus = appendable ? 1 : 0;
      info.sessionState = appendable ? 1 : 0;
      info.mediumType = role != 1 ? kMediumDiskFile : kMediumOverwritable;
    } else {
      int lba = 0, nwa = 0;
      // An appendable disc counts as such only if the drive also names its next writable address;
      // otherwise no earlier session is imported.
      if (status == BURN_DISC_APPENDABLE && burn_disc_track_lba_nwa(drive, nullptr, 0, &lba, &nwa) > 0) {
        appendable = true;
        nextWritable = nwa;
        int msc1 = 0;
        if (burn_disc_get_msc1(drive, &msc1) > 0) importStart = msc1;
        used = static_cast<double>(nwa) * kBlock;
      } else {
        nextWritable = 0;
      }
      info.diskStatus = status == BURN_DISC_BLANK ? 0 : status == BURN_DISC_APPENDABLE ? 1 : 2;
      info.sessionState = info.diskStatus;
      burn_multi_caps* caps = nullptr;
      info.mediumType = kMediumSequential;
      if (burn_disc_get_multi_caps(drive, BURN_WRITE_NONE, &caps, 0) >= 0 && caps && !caps->multi_session)
        info.mediumType = kMediumNoMultiSession;
      if (caps) burn_disc_free_multi_caps(&caps);
    }
    burn_write_opts* wo = burn_write_opts_new(drive);
    // Free space is counted from the start of the next session, so that used and free add up to
    // the whole medium.
    if (growing) burn_write_opts_set_start_byte(wo, static_cast<off_t>(nextWritable) * kBlock);
    const double free = static_cast<double>(std::max<off_t>(0, burn_disc_available_space(drive, wo)));
    burn_write_opts_free(wo);
    info.sizes[0] = used + free;
    info.sizes[1] = used;
    info.sizes[2] = info.diskStatus == 2 ? 0.0 : free;
    info.nextWritable = nextWritable;
    info.lastSessionStart = appendable ? (growing ? 0 : importStart) : -1;
    return kOk;
  }

  // The newest session's tree, imported into `into` from a new source on the drive.
  int Import(IsoImage* into, IsoDataSource** sourceOut) {
    IsoDataSource* src = NewMediumSource(Access());
    if (!src) return kLibraryFailure;
    IsoReadOpts* ropts = nullptr;
    int r = iso_read_opts_new(&ropts, 0);
    if (r >= 0) {
      iso_read_opts_set_start_block(ropts, static_cast<uint32_t>(importStart));
      r = iso_image_import(into, src, ropts, nullptr);
      iso_read_opts_free(ropts);
    }
    // The caller gets this reference only on success. Dropping it after a successful import does
    // not close the source, since the image holds a reference of its own.
    if (sourceOut && r >= 0) *sourceOut = src;
    else iso_data_source_unref(src);
    return r < 0 ? kLibraryFailure : kOk;
  }

  MediumAccess Access() const {
    MediumAccess a;
    a.drive = drive;
    // Only a disk file gets a path, with the 6 characters of the prefix cut off: stdio:/tmp/a.iso
    // becomes /tmp/a.iso.
    if (drive && burn_drive_get_drive_role(drive) != 1)
      a.file = address.rfind("stdio:", 0) == 0 ? address.substr(6) : address;
    return a;
  }

  // The first 64 KiB of a grown medium: the descriptors of the session just written. A disk file
  // is written through the file itself, a medium through the drive.
  bool WriteSystemArea() {
    if (burn_drive_get_drive_role(drive) == 1)
      return burn_random_access_write(drive, 0, reinterpret_cast<char*>(overwrite.data()), kSystemArea, 1) > 0;
    const int fd = ::open(Access().file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::pwrite(fd, overwrite.data(), kSystemArea, 0) == kSystemArea && ::fsync(fd) == 0;
    // close comes first so that the descriptor is closed even when the write failed.
    return ::close(fd) == 0 && ok;
  }

  // The newest session of the medium, imported once until the medium changes.
  bool OpenReader() {
    if (reader) return true;
    MediumInformation info;
    if (Medium(info) != kOk || !appendable) return false;
    if (iso_image_new("", &reader) < 0) return false;
    if (Import(reader, &readerSource) == kOk) return true;
    DropReader();
    return false;
  }

  // Reads the medium, imports the newest session if there is one, lays the project over it and
  // measures the result. A failure while the tree is built drops the image, so a later Burn builds
  // it anew.
  int BuildImage() {
    DropImages();
    if (!drive) return kNotInitialized;
    MediumInformation info;
    int r = Medium(info);
    if (r != kOk) return r;
    if (options.startAddress >= 0 && !growing) nextWritable = options.startAddress;
    const std::string label = options.volumeLabel == "BS_NDEF" ? std::string() : options.volumeLabel;
    if (iso_image_new(label.c_str(), &image) < 0) return kLibraryFailure;
    iso_tree_set_follow_symlinks(image, 0);
    if (appendable && Import(image, nullptr) != kOk) {
      DropImages();
      return kLibraryFailure;
    }
    // Set again because an import brings in the volume id of the earlier session.
    iso_image_set_volume_id(image, label.c_str());
    for (const ProjectEntry& e : project) {
      IsoNode* parent = nullptr;
      if (iso_tree_path_to_node(image, e.parent.c_str(), &parent) != 1 || !ISO_NODE_IS_DIR(parent)) {
        DropImages();
        return kProjectFailure;
      }
      IsoNode* old = nullptr;
      if (iso_dir_get_node(reinterpret_cast<IsoDir*>(parent), e.name.c_str(), &old) == 1) {
        if (e.dir && ISO_NODE_IS_DIR(old)) continue;
        iso_node_remove(old);  // a file of an earlier session is replaced by the new one
      }
      const int added = e.dir ? iso_tree_add_new_dir(reinterpret_cast<IsoDir*>(parent), e.name.c_str(), nullptr)
                              : iso_tree_add_new_node(image, reinterpret_cast<IsoDir*>(parent), e.name.c_str(),
                                                      e.source.c_str(), nullptr);
      if (added < 0) {
        lastMessage = "Cannot add " + (e.dir ? Join(e.parent, e.name) : e.source);
        DropImages();
        return e.dir ? kProjectFailure : kFileFailure;
      }
    }
    double size = 0;
    burn::burn_source* src = nullptr;
    // This source is never read: creating it makes libisofs lay out the image, which gives the
    // size. Burn creates another one to write from.
    r = CreateSource(true, &src);
    if (r != kOk) return r;
    size = static_cast<double>(src->get_size(src));
    src->cancel(src);
    burn_source_free(src);
    imageSize = size;
    return kOk;
  }

  int CreateSource(bool sizeOnly, burn::burn_source** out) {
    IsoWriteOpts* wopts = nullptr;
    if (iso_write_opts_new(&wopts, 0) < 0) return kLibraryFailure;
    iso_write_opts_set_iso_level(wopts, 3);
    iso_write_opts_set_rockridge(wopts, 1);
    iso_write_opts_set_joliet(wopts, 1);
    iso_write_opts_set_relaxed_vol_atts(wopts, 1);  // the volume id as the user typed it
    // Shifts the block addresses in the image to the place where the session will lie on the
    // medium; with 0 they would be right only at its start.
    iso_write_opts_set_ms_block(wopts, static_cast<uint32_t>(nextWritable));
    iso_write_opts_set_appendable(wopts, appendable ? 1 : 0);
    if (growing) iso_write_opts_set_overwrite_buf(wopts, overwrite.data());
    if (sizeOnly) iso_write_opts_set_will_cancel(wopts, 1);
    // libisofs names the same record outside libburn's namespace.
    const int r = iso_image_create_burn_source(image, wopts, reinterpret_cast<::burn_source**>(out));
    iso_write_opts_free(wopts);
    return r < 0 ? kLibraryFailure : kOk;
  }
};

Burner::Burner() : impl_(std::make_shared<Impl>()) {}

Burner::~Burner() {
  if (impl_->poller.joinable()) impl_->poller.join();
}

int Burner::Initialize() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->initialized) return kOk;
  if (!burn_initialize()) return kLibraryFailure;
  if (iso_init() < 0) {
    burn_finish();
    return kLibraryFailure;
  }
  // Failures are queued for LastMessage, nothing goes to the terminal.
  burn_msgs_set_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>("libburn: "));
  iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"), const_cast<char*>("libisofs: "));
  impl_->initialized = true;
  return kOk;
}

int Burner::DeInitialize() {
  if (impl_->burning) return kBusy;
  // Joined before the lock is taken, because the poller needs the lock to finish. Not for use from
  // events.done, which runs on the poller's thread and would make it join itself.
  if (impl_->poller.joinable()) impl_->poller.join();
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->initialized) return kOk;
  impl_->DropImages();
  impl_->ReleaseDrive(false);
  iso_finish();
  burn_finish();
  impl_->initialized = false;
  return kOk;
}

bool Burner::IsInitialized() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->initialized;
}

void Burner::SetTmpPath(const std::string& linuxFolder) {
  (void)linuxFolder;  // both libraries write the image straight to the drive: nothing is staged
}

int Burner::CloseSession() {
  if (impl_->burning) return kBusy;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->DropImages();
  impl_->ReleaseDrive(false);
  return kOk;
}

void Burner::SetPseudoDrives(const std::vector<std::string>& addresses) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->pseudo = addresses;
}

int Burner::GetDevices(std::vector<std::string>& addresses) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->initialized) return kNotInitialized;
  addresses.clear();
  if (!impl_->drive) {  // the scan must not meet a drive this process holds
    burn_drive_info* list = nullptr;
    unsigned int count = 0;
    // The scan runs in a worker of the library: asked again until it has finished, so that
    // no worker is left to refuse the next write.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&list, &count)) == 0) std::this_thread::sleep_for(kPollInterval);
    if (scanned > 0) {
      for (unsigned int i = 0; i < count; ++i) {
        char adr[BURN_DRIVE_ADR_LEN] = {0};
        if (burn_drive_get_adr(&list[i], adr) > 0 && (list[i].write_cdr || list[i].write_dvdr))
          addresses.emplace_back(adr);
      }
      burn_drive_info_free(list);
    }
  } else {
    addresses.push_back(impl_->address);
  }
  // The held drive may itself be a pseudo drive, so duplicates are passed over.
  for (const std::string& p : impl_->pseudo)
    if (std::find(addresses.begin(), addresses.end(), p) == addresses.end()) addresses.push_back(p);
  return kOk;
}

int Burner::SetDevice(const std::string& address) {
  if (impl_->burning) return kBusy;
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->initialized) return kNotInitialized;
  if (impl_->drive && impl_->address == address) return kOk;
  impl_->DropImages();
  impl_->address = address;
  return impl_->Grab();
}

std::string Burner::Device() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->address;
}

int Burner::GetDeviceCapabilities(unsigned& mask) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->drive) return kNotInitialized;
  const burn_drive_info& d = impl_->infos[0];
  const int role = burn_drive_get_drive_role(impl_->drive);
  mask = kCapRead;
  if (role == 2 || role == 3 || role == 5 || d.write_cdr || d.write_cdrw) mask |= kCapWrite;
  if (role == 2 || role == 3 || role == 5 || d.write_dvdr || d.write_dvdram) mask |= kCapWriteDvd;
  return kOk;
}

int Burner::GetMediumInformation(MediumInformation& info) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->Medium(info);
}

int Burner::IsDeviceReady(bool& ready) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->drive) return kNotInitialized;
  ready = burn_disc_get_status(impl_->drive) != BURN_DISC_EMPTY &&
          burn_drive_get_status(impl_->drive, nullptr) == BURN_DRIVE_IDLE;
  return kOk;
}

int Burner::GetOptions(BurnOptions& options) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  options = impl_->options;
  return kOk;
}

// Label and start address are read when the image is built, so changing them after Prepare has no
// effect on that image; finalize is read by Burn itself.
int Burner::SetOptions(const BurnOptions& options) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->options = options;
  if (impl_->options.volumeLabel.size() > 32) impl_->options.volumeLabel.resize(32);
  return kOk;
}

int Burner::ClearAll() {
  if (impl_->burning) return kBusy;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->project.clear();
  // The image goes with the project, or the next Burn would still write the old list.
  if (impl_->image) iso_image_unref(impl_->image);
  impl_->image = nullptr;
  return kOk;
}

int Burner::CreateDir(const std::string& name, const std::string& parent) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (name.empty() || name.find('/') != std::string::npos) return kProjectFailure;
  const std::string p = parent.empty() ? "/" : parent;
  for (const ProjectEntry& e : impl_->project)
    if (e.dir && e.parent == p && e.name == name) return kOk;
  impl_->project.push_back({true, std::string(), p, name});
  return kOk;
}

int Burner::AddFile(const std::string& linuxSource, const std::string& targetDir, const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (name.empty() || name.find('/') != std::string::npos) return kProjectFailure;
  // Neither the source nor a duplicate is checked here: BuildImage reports a file it cannot add as
  // kFileFailure, and of two entries with one name the later wins. An image already prepared does
  // not change.
  impl_->project.push_back({false, linuxSource, targetDir.empty() ? "/" : targetDir, name});
  return kOk;
}

int Burner::Prepare() {
  if (impl_->burning) return kBusy;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->BuildImage();
}

int Burner::GetImageSize(double& bytes) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->image) return kProjectFailure;
  bytes = impl_->imageSize;
  return kOk;
}

// kOk means only that the write has started; the outcome comes through events.done, where an empty
// string stands for success. An image from Prepare is used as it is.
int Burner::Burn(BurnEvents events) {
  if (impl_->burning) return kBusy;
  // The previous poller may still be in its last callback although burning is off. It has to be
  // joined before m.poller is assigned below, as assigning over a joinable thread ends the
  // program, and before the lock is taken, because that callback may need it.
  if (impl_->poller.joinable()) impl_->poller.join();
  std::unique_lock<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.image) {
    const int r = m.BuildImage();
    if (r != kOk) return r;
  }
  burn::burn_source* src = nullptr;
  int r = m.CreateSource(false, &src);
  if (r != kOk) return r;
  burn_disc* disc = burn_disc_create();
  burn_session* session = burn_session_create();
  burn_disc_add_session(disc, session, BURN_POS_END);
  burn_track* track = burn_track_create();
  burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
  burn_track_set_source(track, src);
  burn_session_add_track(session, track, BURN_POS_END);
  burn_write_opts* wo = burn_write_opts_new(m.drive);
  burn_write_opts_set_perform_opc(wo, 0);
  burn_write_opts_set_underrun_proof(wo, 1);
  // Keeps a sequential medium open for another session unless finalize is 1; a growing medium is
  // continued in place and needs no open session.
  burn_write_opts_set_multi(wo, !m.growing && m.options.finalize != 1 ? 1 : 0);
  if (m.growing) burn_write_opts_set_start_byte(wo, static_cast<off_t>(m.nextWritable) * kBlock);
  char reasons[BURN_REASONS_LEN] = {0};
  if (burn_write_opts_auto_write_type(wo, disc, reasons, 0) == BURN_WRITE_NONE) {
    m.lastMessage = reasons;
    burn_write_opts_free(wo);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    burn_source_free(src);
    return kNotWritable;
  }
  // Set under the lock, and abortWanted cleared with it: Abort takes the same lock, so a request
  // that sees the burn cannot be wiped out.
  m.burning = true;
  m.abortWanted = false;
  m.DropReader();
  // The library's worker of the previous burn may still be ending; its refusal comes at once.
  bool refused = false;
  for (int tries = 0; tries < kWriteTries; ++tries) {
    // Old messages are cleared out first, so that Refused judges this attempt alone.
    m.Note();
    burn_disc_write(wo, disc);
    refused = m.Refused();
    if (!refused) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  if (refused) {
    m.burning = false;
    burn_write_opts_free(wo);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    burn_source_free(src);
    return kBusy;
  }
  lock.unlock();

  // The poller: the drive's status becomes events; at the end the descriptors of a grown medium
  // are written to its start and the drive is taken again, so that it shows the new session.
  std::shared_ptr<Impl> keep = impl_;
  const double total = std::max(m.imageSize, 1.0);
  // Owns wo, disc, session, track and src from here on and frees them once the drive is idle. The
  // events are called without the lock, so a receiver may call methods that take it.
  m.poller = std::thread([keep, events, wo, disc, session, track, src, total] {
    Impl& im = *keep;
    bool closing = false;
    bool started = false;
    // Every burn reports its start and, when written, its end, however fast it is.
    if (events.progress) events.progress(0.0f, 0.0, total);
    for (;;) {
      burn_progress p{};
      burn_drive_status st;
      {
        std::lock_guard<std::mutex> l(im.mu);
        st = burn_drive_get_status(im.drive, &p);
        if (im.abortWanted && (st == BURN_DRIVE_WRITING || st == BURN_DRIVE_READING)) {
          burn_drive_cancel(im.drive);
          im.abortWanted = false;
        }
      }
      if (st != BURN_DRIVE_SPAWNING) started = true;
      if (started && st == BURN_DRIVE_IDLE) break;
      // Until the library knows the sector count there is nothing to divide by. Sector 250 of 1000
      // reports 25 percent.
      if (st == BURN_DRIVE_WRITING && p.sectors > 0 && events.progress) {
        const double total = static_cast<double>(p.sectors) * kBlock;
        const double written = static_cast<double>(p.sector) * kBlock;
        events.progress(static_cast<float>(written * 100.0 / total), written, total);
      }
      if (!closing && (st == BURN_DRIVE_CLOSING_SESSION || st == BURN_DRIVE_CLOSING_TRACK ||
                       st == BURN_DRIVE_WRITING_LEADOUT)) {
        closing = true;
        if (events.finalize) events.finalize();
      }
      // An abort waiting for the drive to write is passed on as soon as it does.
      std::this_thread::sleep_for(im.abortWanted ? kAbortPollInterval : kPollInterval);
    }
    std::string error;
    {
      std::lock_guard<std::mutex> l(im.mu);
      const bool well = burn_drive_wrote_well(im.drive) != 0;
      // Done only after the data is known to be written: until then the start of the medium still
      // describes the session before, and a failed burn leaves it so.
      if (well && im.growing && !im.WriteSystemArea()) {
        im.Note();
        error = "The start of the medium could not be updated: " + im.lastMessage;
      }
      if (!well) {
        im.Note();
        error = im.lastMessage.empty() ? std::string("Writing to the medium failed.") : im.lastMessage;
      }
      burn_write_opts_free(wo);
      burn_track_free(track);
      burn_session_free(session);
      burn_disc_free(disc);
      burn_source_free(src);
      // Laid out for the address just used, so the next Burn has to build a new one; the project
      // itself stays.
      if (im.image) iso_image_unref(im.image);
      im.image = nullptr;
      if (im.Grab() != kOk && error.empty()) error = "The medium could not be read again after writing.";
    }
    if (error.empty() && events.progress) events.progress(100.0f, total, total);
    // Closing can be shorter than a poll interval and go unseen; finalize is then sent here, so it
    // comes once per burn, before done.
    if (!closing && events.finalize) events.finalize();
    // Cleared before done, so the receiver sees the burn as over. It still runs on this thread and
    // must not call Burn or DeInitialize, which would join it.
    im.burning = false;
    if (events.done) events.done(error);
  });
  return kOk;
}

int Burner::Abort() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->drive || !impl_->burning) return kOk;
  // The library takes a cancel only while it reads or writes; one asked for while its worker is
  // still starting (or ending) would meet a worker that is not ready for it. The poller passes
  // it on once the drive writes.
  const burn_drive_status st = burn_drive_get_status(impl_->drive, nullptr);
  if (st == BURN_DRIVE_WRITING || st == BURN_DRIVE_READING) burn_drive_cancel(impl_->drive);
  else impl_->abortWanted = true;
  return kOk;
}

bool Burner::Burning() const { return impl_->burning; }

// From a burn event this returns at once, since the poller cannot wait for itself.
void Burner::WaitIdle() {
  if (impl_->poller.joinable() && impl_->poller.get_id() != std::this_thread::get_id()) impl_->poller.join();
}

int Burner::EjectDevice() {
  if (impl_->burning) return kBusy;
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->drive) return kNotInitialized;
  impl_->DropImages();
  impl_->ReleaseDrive(true);
  return kOk;
}

// Releases the drive and takes it again at the remembered address, so it is held afterwards, and
// this works after EjectDevice as well; a prepared image is kept.
int Burner::CloseDevice() {
  if (impl_->burning) return kBusy;
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->address.empty()) return kNotInitialized;
  return impl_->Grab();
}

// The lock is held while reader runs, so reader must not call back into Burner methods that take
// it. A false from reader ends the reading with kOk; blocks handed over before a read error stay
// delivered.
int Burner::ReadFile(const std::string& path, const std::function<bool(const uint8_t*, size_t)>& reader) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.drive) return kNotInitialized;
  if (!m.OpenReader()) return kFileFailure;
  IsoNode* node = nullptr;
  if (iso_tree_path_to_node(m.reader, path.c_str(), &node) != 1 || !ISO_NODE_IS_FILE(node)) return kFileFailure;
  IsoStream* stream = iso_file_get_stream(reinterpret_cast<IsoFile*>(node));
  if (!stream || iso_stream_open(stream) < 0) return kFileFailure;
  std::vector<uint8_t> buffer(256 * 1024);
  int result = kOk;
  for (;;) {
    const int n = iso_stream_read(stream, buffer.data(), buffer.size());
    if (n < 0) result = kFileFailure;
    if (n <= 0) break;
    if (!reader(buffer.data(), static_cast<size_t>(n))) break;
  }
  iso_stream_close(stream);
  return result;
}

bool Burner::Exists(const std::string& path) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  Impl& m = *impl_;
  if (!m.drive) return false;
  if (!m.OpenReader()) return false;
  IsoNode* node = nullptr;
  return iso_tree_path_to_node(m.reader, path.c_str(), &node) == 1;
}

std::string Burner::LastMessage() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->Note();
  return impl_->lastMessage;
}

Burner& TheBurner() {
  static Burner burner;
  return burner;
}

}  // namespace cdburn
