// What the file system under a folder can do. A vault may live on a local
// disk, a network share (sshfs, SMB, NFS), an exFAT stick or a restored
// backup: each keeps some of what tavro relies on and not the rest. Learnt
// once per run, here, and read by the tag store, the move engine, the
// watchers and doctor.
#pragma once

#include <string>
#include <vector>

namespace tavro::storage {

struct Capabilities {
  // The file system's type as the mount table names it ("ext4",
  // "fuse.sshfs", "fuseblk", "nfs4"); empty when it does not say.
  std::string Kind;
  bool Xattrs = true;           // extended attributes (Finder tags on the file)
  bool HardLinks = true;        // link(2)
  bool NoReplaceRename = true;  // renameat2(RENAME_NOREPLACE)
  bool BirthTime = true;        // statx gives a birth time
  bool StableInodes = true;     // a file keeps its inode number across mounts
  // Whether inotify hears every change: on a network or FUSE file system it
  // hears only what this computer does through this mount.
  bool Notification = true;
  // Why the probes that write (attributes, links, renames, birth time)
  // could not run; empty when they ran. Those capabilities are then assumed.
  std::string Untried;

  // Each capability lacking, as "<what it is>: <what that costs>".
  std::vector<std::string> Lacking() const;
};

// Learns what the file system under the folder `dir` can do: its type from
// the mount table, and each capability by trying it on a probe file made
// there (and removed).
Capabilities Learn(const std::string& dir);

// What needs no probe file: the type, inode stability and notification.
Capabilities Glance(const std::string& dir);

// How often a folder whose changes inotify cannot hear is looked at again.
inline constexpr int kPollSeconds = 5;

}  // namespace tavro::storage
