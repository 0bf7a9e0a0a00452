#pragma once
// An archiving run of the program goes through its one Backup-Browser: the days it archives
// become versions on the new medium in the browser's index, its marks go into the databases the
// index knows (where each job really keeps its database, also on the local disk), and the
// finished medium joins the media list with the next number. An open browser so sees the run and
// keeps its marks; a browser nobody holds yet is made hidden for the run.
void WireArchivedMedia();
