// The progress bar of an archiving run.
#include "archiving/run_progress.h"

namespace archiving {

void RunProgress::Update() {
  if (totalBytes <= 0) return;
  const double share = filesShare();
  double b = static_cast<double>(bytesProcessed) * share / static_cast<double>(totalBytes);
  if (b < 0.1) highest = b;
  if (b > 0.75 && b <= highest * 1.001) b += (1 - b) / 10;
  if (b > 0.99) b = 0.99;  // the end of the medium sets the end value
  if (b > fraction) {
    fraction = b;
    ui.Progress(b);
  }
  if (b > highest) highest = b;
}

}  // namespace archiving
