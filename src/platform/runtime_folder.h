// The per-user folder for this session's lock files and sockets: one that
// only this user may enter.
#pragma once

#include <QString>

// $XDG_RUNTIME_DIR (as Qt finds it), or else a folder of ours with mode 0700
// under the temporary folder; empty when neither is a private folder.
QString privateRuntimeFolder();
