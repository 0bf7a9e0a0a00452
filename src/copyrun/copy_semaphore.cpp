#include "copyrun/copy_semaphore.h"

#include "settings/registry_access.h"

MyCString CopySemaphore::ValuePath(const char* name) {
  return GetParSetKeyPath(0) + "DynData\\" + name;
}

int CopySemaphore::Value() const { return GetRegistryInt(root_, ValuePath("Semaphore"), 0); }

BOOL CopySemaphore::Refresh() {
  if (Value() == 0) return FALSE;
  return WriteRegistryInt(root_, ValuePath("Semaphore"), static_cast<int>(steps_.load()));
}

BOOL CopySemaphore::StepAndRefresh() {
  CountStep();
  return Refresh();
}

void CopySemaphore::Release() {
  WriteRegistryInt(root_, ValuePath("Semaphore"), 0);
  WriteRegistryInt(root_, ValuePath("SemaParN"), -1);
}

int CopySemaphore::ShoveLevel() const { return GetRegistryInt(root_, ValuePath("ShoveLevel"), 0); }
