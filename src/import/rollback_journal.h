// The rollback journal of a database copy. A journal can end with a super-journal record: the
// path of the file that ties a commit across several databases together. Replaying such a
// journal makes SQLite look that path up, read the file as a list of journals and delete it;
// in another browser's journal the path is whatever was written there. Import worker thread.
#pragma once

#include <string>

namespace kv::import {

// Makes the super-journal record at the end of `journal` (a copy in the import's own folder)
// unreadable, so SQLite replays the journal as that of one database and touches no other file.
// A journal it cannot mend is removed: the copy is then read as its last commit left it.
void drop_super_journal_record(const std::string& journal);

}  // namespace kv::import
