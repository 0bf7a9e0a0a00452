/*
 * Copies registry keys and single values into memory and later puts back those that differ.
 * AddTree and AddValue record the state at the moment of the call, so they have to run before the
 * change that may be undone. Restore reads the present state into the same structures and compares
 * it with the copy. A tree that differs is deleted and rewritten as a whole; single values follow
 * after all trees. A failure does not end the run: the first error code is kept and reported at
 * the end.
 */
#include "settings/registry_snapshot.h"

#include <string>

#include "platform/errors/errors.h"

namespace {

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  bool operator==(const Value& o) const { return name == o.name && type == o.type && data == o.data; }
};

struct Subkey;

// A pair would need Key complete inside Key: the subkeys are a struct of their own.
struct Key {
  // Tells a missing key from an empty one, since both have no values and no subkeys. Restore
  // recreates only a key that existed.
  bool exists = false;
  std::vector<Value> values;
  std::vector<Subkey> subkeys;
  bool operator==(const Key& o) const;
};

struct Subkey {
  std::string name;
  Key key;
  bool operator==(const Subkey& o) const { return name == o.name && key == o.key; }
};

// Defined after Subkey because comparing the vector needs the complete type. The vectors compare
// element by element, so the same values in another order count as a difference.
bool Key::operator==(const Key& o) const {
  return exists == o.exists && values == o.values && subkeys == o.subkeys;
}

// Callers may pass paths ending in a backslash. Left in place, it would make the split at the last
// backslash yield an empty key name.
std::string Trimmed(const MyCString& path) {
  std::string p = path.str();
  while (!p.empty() && p.back() == '\\') p.pop_back();
  return p;
}

LONG ReadValue(HKEY key, const std::string& name, Value* value) {
  DWORD type = REG_NONE, size = 0;
  // With no buffer this call only reports type and size; the second call below fetches the data.
  LONG r = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (r != ERROR_SUCCESS) return r;
  value->name = name;
  value->type = type;
  value->data.assign(size, 0);
  r = RegQueryValueEx(key, name.c_str(), nullptr, &type, value->data.empty() ? nullptr : value->data.data(), &size);
  // The second call sets size to the bytes it delivered, so a value that became shorter between
  // the two calls is cut to its real length.
  value->data.resize(size);
  return r;
}

Key ReadKey(HKEY root, const std::string& path) {
  Key k;
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return k;
  k.exists = true;
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    // Both input and output: the buffer's capacity before the call, the length of the name after
    // it. It therefore has to be set again in each round.
    DWORD size = sizeof name;
    if (RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  for (const std::string& n : names) {
    Value v;
    if (ReadValue(key, n, &v) == ERROR_SUCCESS) k.values.push_back(std::move(v));
  }
  std::vector<std::string> subs;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name, size);
  }
  // Closed before the recursion, so only one key handle is open at a time however deep the tree
  // is.
  RegCloseKey(key);
  for (const std::string& s : subs) k.subkeys.push_back(Subkey{s, ReadKey(root, path + "\\" + s)});
  return k;
}

// Works from the leaves up, because RegDeleteKey refuses a key that still has subkeys. A key that
// is already missing counts as success, as the wanted state is reached.
LONG DeleteTree(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyEx(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (r != ERROR_SUCCESS) return r;
  // The names are collected before anything is deleted, since removing subkeys during the
  // enumeration would shift the indexes and skip some.
  std::vector<std::string> subs;
  for (DWORD i = 0;; ++i) {
    char name[1024];
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(name, size);
  }
  RegCloseKey(key);
  for (const std::string& s : subs) {
    r = DeleteTree(root, path + "\\" + s);
    if (r != ERROR_SUCCESS) return r;
  }
  // "Software\X\Y" is split into the parent "Software\X" and the name "Y". Without a backslash the
  // parent stays empty, and opening an empty subkey gives the root itself.
  std::size_t slash = path.rfind('\\');
  std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  HKEY parentKey = nullptr;
  r = RegOpenKeyEx(root, parent.c_str(), 0, KEY_ALL_ACCESS, &parentKey);
  if (r != ERROR_SUCCESS) return r;
  r = RegDeleteKey(parentKey, name.c_str());
  RegCloseKey(parentKey);
  return r;
}

// Writes the values in their recorded order, then the subkeys. A failed value or subkey does not
// stop the rest, so as much as possible comes back; the first error is returned. Only a key that
// cannot be created ends its own branch at once.
LONG WriteKey(HKEY root, const std::string& path, const Key& k) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG r = RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                          &disposition);
  if (r != ERROR_SUCCESS) return r;
  LONG kept = ERROR_SUCCESS;
  for (const Value& v : k.values) {
    r = RegSetValueEx(key, v.name.c_str(), 0, v.type, v.data.empty() ? nullptr : v.data.data(),
                      static_cast<DWORD>(v.data.size()));
    if (r != ERROR_SUCCESS && kept == ERROR_SUCCESS) kept = r;
  }
  RegCloseKey(key);
  for (const auto& [name, sub] : k.subkeys) {
    r = WriteKey(root, path + "\\" + name, sub);
    if (r != ERROR_SUCCESS && kept == ERROR_SUCCESS) kept = r;
  }
  return kept;
}

}  // namespace

struct RegistrySnapshot::Impl {
  struct Tree {
    HKEY root;
    // May be shorter than the path given to AddTree, which moves up to the highest missing key.
    std::string path;
    Key key;
  };
  struct Single {
    HKEY root;
    std::string path;
    std::string name;
    bool exists;
    // Meaningful only when exists is true.
    Value value;
  };
  std::vector<Tree> trees;
  std::vector<Single> singles;
};

RegistrySnapshot::RegistrySnapshot() : impl_(std::make_unique<Impl>()) {}
RegistrySnapshot::~RegistrySnapshot() = default;

void RegistrySnapshot::AddTree(HKEY root, const MyCString& keyPath) {
  std::string path = Trimmed(keyPath);
  // For a missing key, the highest missing key on its way, so that putting back removes every
  // key that was made on the way to it.
  for (;;) {
    // Example: only "Software" exists and the path is "Software\A\B". The parent "Software\A"
    // cannot be opened, so the path becomes "Software\A"; its parent opens and the loop ends.
    // "Software\A" is recorded as missing, and Restore removes it with everything below.
    std::size_t slash = path.rfind('\\');
    if (slash == std::string::npos) break;
    HKEY parent = nullptr;
    if (RegOpenKeyEx(root, path.substr(0, slash).c_str(), 0, KEY_READ, &parent) == ERROR_SUCCESS) {
      RegCloseKey(parent);
      break;
    }
    path = path.substr(0, slash);
  }
  impl_->trees.push_back({root, path, ReadKey(root, path)});
}

void RegistrySnapshot::AddValue(HKEY root, const MyCString& keyPath, const MyCString& name) {
  Impl::Single s{root, Trimmed(keyPath), name.str(), false, {}};
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, s.path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    // A missing key and a missing value both leave exists false; Restore then only has to delete
    // the value.
    s.exists = ReadValue(key, s.name, &s.value) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  impl_->singles.push_back(std::move(s));
}

BOOL RegistrySnapshot::Restore() const {
  LONG kept = ERROR_SUCCESS;
  auto keep = [&kept](LONG r) {
    if (r != ERROR_SUCCESS && kept == ERROR_SUCCESS) kept = r;
  };
  for (const Impl::Tree& t : impl_->trees) {
    if (ReadKey(t.root, t.path) == t.key) continue;
    // The rewrite below is tried even when the deletion fails part way, to bring back what was
    // already removed. For a key recorded as missing, the deletion is the whole restoration.
    keep(DeleteTree(t.root, t.path));
    if (t.key.exists) keep(WriteKey(t.root, t.path, t.key));
  }
  for (const Impl::Single& s : impl_->singles) {
    HKEY key = nullptr;
    Value now;
    bool present = false;
    if (RegOpenKeyEx(s.root, s.path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
      present = ReadValue(key, s.name, &now) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
    // Absent then and now, or present with the same type and data: nothing to write.
    if (present == s.exists && (!present || now == s.value)) continue;
    if (s.exists) {
      DWORD disposition = 0;
      // Creates instead of opening, because the key itself may have been deleted since the value
      // was recorded.
      LONG r = RegCreateKeyEx(s.root, s.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                              &key, &disposition);
      if (r == ERROR_SUCCESS) {
        r = RegSetValueEx(key, s.name.c_str(), 0, s.value.type, s.value.data.empty() ? nullptr : s.value.data.data(),
                          static_cast<DWORD>(s.value.data.size()));
        RegCloseKey(key);
      }
      keep(r);
    } else {
      // Reached only when the value is present now but was not when recorded, so the key exists
      // and opening it is enough.
      LONG r = RegOpenKeyEx(s.root, s.path.c_str(), 0, KEY_ALL_ACCESS, &key);
      if (r == ERROR_SUCCESS) {
        r = RegDeleteValue(key, s.name.c_str());
        RegCloseKey(key);
      }
      keep(r);
    }
  }
  // Set last, so that the registry calls above cannot replace the code. On success it sets the
  // last error to zero.
  SetLastError(static_cast<DWORD>(kept));
  return kept == ERROR_SUCCESS;
}
