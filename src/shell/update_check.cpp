/*
 * Fetches the signed release list and downloads the installation file it names. FetchUpdateList
 * checks the signature over the whole body before the parser sees a byte of it, and the UpdateList
 * it returns supplies the name, size and SHA-256 that DownloadInstallationFile holds the download
 * to. While a download runs, a cancel comes in and the progress goes out through the shared
 * DownloadControl. Failures travel as a result plus an error code, which DownloadMessage turns
 * into text for the user.
 */
#include "shell/update_check.h"

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "config_io/config_file.h"
#include "fileio/directories.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/system_paths.h"
#include "fileio/temp_directory.h"
#include "platform/crypto/signatures.h"
#include "platform/files/files.h"
#include "platform/inet/https_get.h"
#include "settings/registry_access.h"

#ifndef TALVO_UPDATE_KEY_HEX
#define TALVO_UPDATE_KEY_HEX ""
#endif

namespace shell {

namespace {

// These three codes mean that a server answered or that the body passed its limit, so they are
// blamed on the content; every other code counts as no connection.
bool IsConnectionError(DWORD error) {
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_INTERNET_EXTENDED_ERROR && error != ERROR_FILE_TOO_LARGE;
}

BOOL Fetch(const std::string& url, uint64_t limit, std::string* body) {
  platform::inet::HttpsRequest request;
  request.url = url;
  request.maxBytes = limit;
  request.receive = [body](const char* data, size_t size) {
    body->append(data, size);
    return true;
  };
  return platform::inet::HttpsGet(request);
}

// Removes the private folder with what is left in it.
void DropPrivateFolder(const MyCString& folder, const std::string& name) {
  // An empty folder means none was made. The file is deleted before its folder; after a successful
  // rename it has already left, and just the folder remains to be removed.
  if (folder.IsEmpty()) return;
  const MyCString file = folder + name.c_str();
  FileSystemFor(file).Delete(file);
  RemoveDir(GetWithoutTrailingBackslash(folder));
}

}  // namespace

std::string UpdateServerAddress() {
  std::string server(GetRegistryString(HKEY_LOCAL_MACHINE, MyCString(kConfigMachineSettingsKey) + "UpdateServer",
                                       kDefaultUpdateServer));
  while (!server.empty() && server.back() == ' ') server.pop_back();
  // A setting of blanks alone has become empty by now and falls back to the default, which also
  // keeps back() from being called on an empty string.
  if (server.empty()) server = kDefaultUpdateServer;
  if (server.back() != '/') server += '/';
  return server;
}

std::string UpdateListPublicKey() { return platform::crypto::HexToBytes(TALVO_UPDATE_KEY_HEX); }

CheckOutcome FetchUpdateList(const std::string& server, const std::string& publicKey,
                             const std::string& installedVersion) {
  CheckOutcome out;
  const std::string url = server + kUpdateRequestPath + kUpdateListName;
  std::string body, signature;
  // The signature is requested only once the list has arrived, and GetLastError is read straight
  // after whichever request failed.
  if (!Fetch(url, kMaxUpdateListBytes, &body) || !Fetch(url + ".sig", kMaxSignatureBytes, &signature)) {
    out.error = GetLastError();
    out.result = IsConnectionError(out.error) ? CheckResult::kNoConnection : CheckResult::kBadList;
    return out;
  }
  // out.result still has its default kBadList, so the failures from here on set just the error.
  // The length test comes first, so a build without a key refuses the list before any
  // verification.
  if (publicKey.size() != 32 || !platform::crypto::VerifyEd25519(publicKey, body, signature)) {
    out.error = ERROR_INVALID_DATA;
    return out;
  }
  UpdateListParser parser(installedVersion);
  UpdateParse r = parser.Feed(body);
  // The whole body went in at once. Finish is needed only when no release ended the list, to
  // refuse a body too short to show the identifier.
  if (r == UpdateParse::kContinue) r = parser.Finish();
  if (r == UpdateParse::kBad) {
    out.error = ERROR_INVALID_DATA;
    return out;
  }
  out.result = CheckResult::kOk;
  out.stopped = r == UpdateParse::kStop;
  out.list = parser.List();
  return out;
}

DownloadOutcome DownloadInstallationFile(const std::string& server, const UpdateList& list,
                                         const MyCString& downloadFolder, DownloadControl& control) {
  DownloadOutcome out;
  out.name = list.fileName;
  out.folder = downloadFolder;
  out.expected = list.fileSize;
  control.fraction = 0.0;
  const std::string sum = list.SumFor(list.fileName);
  // These checks run before the disk or the network is used. The zero test also protects the
  // division that computes the fraction, and the upper limit keeps both sizes within the int casts
  // of DownloadMessage: (1 << 30) + 1 still fits.
  if (!IsSafeDownloadName(list.fileName) || sum.empty() || list.fileSize == 0 ||
      list.fileSize > kMaxInstallationFileBytes) {
    out.result = DownloadResult::kUnsafeName;
    return out;
  }
  // A fresh folder of the user's alone, beside the files it goes to: the verified file is
  // renamed into place, never copied, and nothing unchecked is ever in the download folder.
  MyCString folder;
  if (downloadFolder.IsEmpty() || FileSystemFor(downloadFolder).MakeDirectories(downloadFolder) < 0 ||
      (folder = MakeOwnTempSubfolder(downloadFolder)).IsEmpty()) {
    out.error = GetLastError();
    out.result = DownloadResult::kCannotOpen;
    return out;
  }
  const MyCString temp = folder + list.fileName.c_str();
  WriteOptions fresh;
  fresh.privateFile = true;
  fresh.newInPlace = true;
  fresh.replaceOnly = true;
  std::unique_ptr<FileHandle> file = FileSystemFor(temp).OpenWrite(temp, fresh).Take<FileHandle>();
  // A handle that did not create the file itself is given up with Abort, so no downloaded data
  // goes into a file that was already there.
  if (!file || !file->CreatedInPlace()) {
    out.error = file ? ERROR_ALREADY_EXISTS : GetLastError();
    if (file) file->Abort();
    DropPrivateFolder(folder, out.name);
    out.result = DownloadResult::kCannotOpen;
    return out;
  }
  platform::crypto::Sha256 hash;
  DWORD storeError = 0;
  platform::inet::HttpsRequest request;
  request.url = server + kUpdateRequestPath + platform::inet::UrlEncodeSegment(list.fileName);
  request.maxBytes = list.fileSize;
  request.cancel = &control.cancel;
  // Runs for each block received: a failed write keeps its code in storeError and returns false to
  // end the transfer; the hash and the count take in just what was written.
  request.receive = [&](const char* data, size_t size) {
    DWORD written = 0;
    if (!file->Write(data, static_cast<DWORD>(size), &written)) {
      storeError = GetLastError();
      return false;
    }
    hash.Add(data, size);
    out.received += size;
    control.fraction = static_cast<double>(out.received) / static_cast<double>(list.fileSize);
    return true;
  };
  const BOOL got = platform::inet::HttpsGet(request);
  // Read before Close, which could replace the last error.
  out.error = got ? 0 : GetLastError();
  const BOOL closed = file->Close();
  if (!closed && !storeError) storeError = GetLastError();
  // The order decides which cause is reported. A cancel wins even when the last byte has arrived,
  // and a store error goes before the request's own error, since a refused block ends the request
  // too. Size and hash are compared only after a complete request and a successful Close.
  if (out.error == ERROR_CANCELLED || control.cancel.load()) {
    out.result = DownloadResult::kCancelled;
  } else if (storeError) {
    out.error = storeError;
    out.result = DownloadResult::kStoreError;
  } else if (out.error == ERROR_FILE_TOO_LARGE) {
    out.received = list.fileSize + 1;  // more than the list gives; how much more is not read
    out.result = DownloadResult::kWrongSize;
  } else if (out.error == ERROR_INTERNET_TIMEOUT) {
    out.result = DownloadResult::kStalled;
  } else if (!got) {
    out.result = IsConnectionError(out.error) ? DownloadResult::kNoConnection : DownloadResult::kError;
  } else if (out.received < kMinInstallationFileBytes) {
    out.result = DownloadResult::kTooSmall;
  } else if (out.received != list.fileSize) {
    out.result = DownloadResult::kWrongSize;
  } else if (hash.HexDigest() != sum) {
    out.result = DownloadResult::kBadSum;
  } else if (!FileSystemFor(temp).Rename(temp, downloadFolder + list.fileName.c_str(), FALSE)) {
    out.error = GetLastError();
    out.result = out.error == ERROR_ALREADY_EXISTS ? DownloadResult::kExists : DownloadResult::kStoreError;
  } else {
    out.result = DownloadResult::kKept;
  }
  DropPrivateFolder(folder, out.name);
  return out;
}

MyCString DownloadMessage(const DownloadOutcome& o, bool* isError) {
  MyCString text;
  *isError = true;
  const char* name = o.name.c_str();
  // The user finds the file under the name the system gives it.
  std::string folderText;
  if (!SystemPathOf(o.folder, &folderText)) folderText = o.folder.str();
  if (!folderText.empty() && folderText.back() != '/') folderText += '/';
  const std::string path = folderText + o.name;
  switch (o.result) {
    // Nothing to report: the text is empty although isError stays true.
    case DownloadResult::kNone: return MyCString();
    case DownloadResult::kKept:
      *isError = false;
      text.Format(LoadStr(3048), path.c_str());
      break;
    case DownloadResult::kCancelled:
      *isError = false;
      text = LoadStr(3030);
      break;
    case DownloadResult::kStoreError:
      text.Format(LoadStr(3031), folderText.c_str(), name, static_cast<int>(o.error),
                  GetErrorText(o.error).str().c_str());
      break;
    case DownloadResult::kError: text = LoadStr(3033); break;
    case DownloadResult::kWrongSize:
      text.Format(LoadStr(3032), static_cast<int>(o.received), static_cast<int>(o.expected));
      break;
    case DownloadResult::kTooSmall: text = LoadStr(3038); break;
    case DownloadResult::kNoConnection: text = LoadStr(3010); break;
    case DownloadResult::kCannotOpen: text.Format(LoadStr(3028), path.c_str()); break;
    case DownloadResult::kBadSum: text.Format(LoadStr(3053), name); break;
    case DownloadResult::kUnsafeName: text.Format(LoadStr(3054), name); break;
    case DownloadResult::kStalled: text = LoadStr(3051); break;
    case DownloadResult::kExists: text.Format(LoadStr(3052), path.c_str()); break;
  }
  return text;
}

}  // namespace shell
