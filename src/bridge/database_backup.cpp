#include "bridge/database_backup.h"

#include "db/backup.h"

namespace quill {

BackupRoutines database_backup_routines() { return BackupRoutines{backup_to_file, run_backup_task}; }

}  // namespace quill
