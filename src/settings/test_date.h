#pragma once
// The test date of the settings: Settings\Testdatum of the current parameter set replaces
// today's date for every date operation of the program (base/date_time.h).

// Makes GetCurrentDateTime read the test date from the settings (kept a moment; see the source).
void UseTestDateSetting();
