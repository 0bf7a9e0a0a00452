#pragma once
// The run's message list (the lines the run report writes into the copy log) as the pipeline
// appends to it: AddFtpServerMessage, and the time stamp its lines start with.
#include "base/mycstring.h"
#include "copyrun/run_message_list.h"

// "yyyy-mm-dd hh:mm:ss" of now.
MyCString NowText();
