#pragma once
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where a running door serves its local screen to watchers, and who may attach: a Unix-domain
// socket per node in a directory only the door's user can enter. No TCP, ever.

// Reads one environment variable: nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// The monitor directory (not created): $TIDMRK_MONITOR_DIR when set and not empty, else
// $XDG_RUNTIME_DIR/tidmrk when that is an absolute path, else /tmp/tidmrk-<effective uid>.
// env reads the environment (default: getenv).
std::string MonitorDirectory(const EnvLookup& env = {});

// <dir>/node<node>.sock.
std::string MonitorSocketPath(const std::string& dir, int node);

// A door's listening socket for one node. Made at construction, with the directory when that is
// missing; gone (the file too, if still this listener's own) at destruction.
class MonitorListener {
 public:
  // Makes dir (mode 0700, last component only) when missing, refuses one that is a symbolic link,
  // not a directory, not the effective uid's own or open to others (mode & 077), then listens at
  // MonitorSocketPath(dir, node), mode 0600. A socket nobody answers is replaced; one a live door
  // answers, or anything else at the path, is left alone. On any refusal Valid() is false and
  // Error() says why.
  MonitorListener(const std::string& dir, int node);
  // Closes the socket and removes its file, but only while the file is still the one made here.
  ~MonitorListener();
  MonitorListener(const MonitorListener&) = delete;
  MonitorListener& operator=(const MonitorListener&) = delete;

  bool Valid() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  // The listening descriptor (non-blocking, close-on-exec) to poll for POLLIN, or -1.
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

  // The next waiting connection of a peer PeerAllowed admits (non-blocking, close-on-exec; the
  // caller closes it), or -1 when none is waiting now. Peers of other users are closed on the way
  // and counted in RefusedCount(). So are watchers that would leave the door fewer than
  // kDescriptorHeadroom descriptors below its limit: the drop file must still be written back.
  // At the limit itself (EMFILE), a spare descriptor held for the purpose is given up to take
  // each waiting connection and close it, so the socket is not left readable for ever; when not
  // even that works, Starved() says to stop polling the socket for a while.
  int Accept();
  int RefusedCount() const { return refused_; }
  bool Starved() const { return starved_; }
  static constexpr int kDescriptorHeadroom = 16;

 private:
  bool ShedOne();
  std::string dir_, path_, error_;
  int fd_ = -1;
  int spare_ = -1;
  int refused_ = 0;
  bool starved_ = false;
  unsigned long long dev_ = 0, ino_ = 0;  // the socket file made here, so only it is removed
};

// Whether a watcher may trust the monitor directory dir as the door does its own: a directory,
// not a symbolic link, open to nobody else (mode & 077 clear), and the watcher's own. Only root,
// and only when `pointed` there (a path or TIDMRK_MONITOR_DIR named it), watches in another user's
// directory; the door must then be that user's. The owner found is put in owner; false, with error
// saying why, when it is refused.
bool CheckWatchedDirectory(const std::string& dir, bool pointed, uid_t& owner, std::string& error);

// A watcher's connection to the door socket at path (non-blocking, close-on-exec), or -1 with
// error saying why. The socket's directory must pass CheckWatchedDirectory, and the door serving
// the socket must be that directory's owner (by SO_PEERCRED): anyone else is an impostor. The
// socket is reached through the directory that was checked, so swapping it meanwhile changes nothing.
int ConnectMonitor(const std::string& path, std::string& error, bool pointed = false);

// The door sockets (node<N>.sock, N written without leading zeros) in dir, by node number; none
// when dir cannot be read. Whether a door still answers at each is for ConnectMonitor to find out.
std::vector<std::pair<int, std::string>> ListMonitorSockets(const std::string& dir);

// The peer of a connected Unix socket (by SO_PEERCRED) is this process's effective user or root.
bool PeerAllowed(int fd);
