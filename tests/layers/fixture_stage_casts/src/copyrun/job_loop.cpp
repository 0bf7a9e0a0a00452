// Runs work on the changeable state of job i, taken from app.
void RunAsCurrent(CopyApplication& app, int i) { work(app.MutableJobState(i)); }
