// Copying, moving and deleting whole folder trees. Symbolic links inside a
// tree are entries of their own: copied, moved or removed as links, never
// followed; a source that is itself a link is refused. A destination that
// overlaps the source is refused before anything is touched.
#pragma once

#include <QString>

enum class DirTreeMode
{
    Copy = 0,
    Move = 1,
    Delete = 2
};

// Walks the source tree doing the mode's step for every entry; the walk goes
// on past failures. Copy and move create the destination, which must not
// exist; move and delete remove the emptied source folders. True only when
// every step succeeded.
bool processDirTree(DirTreeMode mode, const QString& source, const QString& destination);
bool removeDirTree(const QString& folder);
// Removes an existing destination first (false when it cannot), then renames
// the folder, or moves its tree when renaming fails.
bool moveDir(const QString& source, const QString& destination);
// Removes an existing destination first (false when it cannot), then copies
// the tree.
bool copyDir(const QString& source, const QString& destination);
