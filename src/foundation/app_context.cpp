/*
 * Keeps one context for the process, built on the first call.
 */
#include "foundation/app_context.h"

AppContext& App() {
  static AppContext context;
  return context;
}
