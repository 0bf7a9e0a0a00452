#pragma once
// The room's one listed knot: date_time with date_texts.
