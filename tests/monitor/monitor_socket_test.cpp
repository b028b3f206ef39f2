#include "monitor/monitor_socket.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fakes/fakes.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

struct stat Look(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) info.st_mode = 0;
  return info;
}

bool Exists(const std::string& path) { return Look(path).st_mode != 0; }
mode_t ModeOf(const std::string& path) { return Look(path).st_mode & 07777; }

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A plain blocking Unix socket connected to path (no checks of its own), or -1.
int RawConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What a crashed door leaves: a socket file bound, then closed without being removed.
ino_t LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  close(fd);
  EXPECT_EQ(bound, 0) << path << ": " << std::strerror(errno);
  return Look(path).st_ino;
}

bool CloseOnExecAndNonBlocking(int fd) {
  return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 && (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// Bytes written on one end arrive on the other.
bool Carries(int from, int to) {
  if (write(from, "hi", 2) != 2) return false;
  pollfd ready{to, POLLIN, 0};
  char got[2] = {};
  return poll(&ready, 1, 2000) == 1 && read(to, got, 2) == 2 && std::memcmp(got, "hi", 2) == 0;
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

// Starts body in a child that has become uid and gid 65534; its result is the child's exit code
// (2: could not become that user).
pid_t StartAsNobody(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);  // a door that never answers must not hang the test run
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(body());
  }
  return child;
}

// The child's exit code, or 100 + the signal that ended it.
int ExitCodeOf(pid_t child) {
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// One byte from a non-blocking descriptor within two seconds, or -1.
int ByteWithin2s(int fd) {
  pollfd ready{fd, POLLIN, 0};
  unsigned char byte;
  return poll(&ready, 1, 2000) == 1 && read(fd, &byte, 1) == 1 ? byte : -1;
}

class MonitorSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string dir_;  // made 0700 by this user: a monitor directory as it should be
};

TEST(MonitorSocket, DirectoryComesFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  const std::string fallback = "/tmp/tidmrk-" + std::to_string(geteuid());
  struct Case {
    const char* name;
    Env env;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing set", {}, fallback},
      {"runtime directory", {{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "/run/user/1000/tidmrk"},
      {"runtime directory with a slash", {{"XDG_RUNTIME_DIR", "/run/user/1000/"}}, "/run/user/1000/tidmrk"},
      {"empty runtime directory", {{"XDG_RUNTIME_DIR", ""}}, fallback},
      {"relative runtime directory", {{"XDG_RUNTIME_DIR", "run/user/1000"}}, fallback},
      {"own directory", {{"TIDMRK_MONITOR_DIR", "/srv/bbs/watch"}}, "/srv/bbs/watch"},
      {"own directory before the runtime one",
       {{"TIDMRK_MONITOR_DIR", "/srv/bbs/watch"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/srv/bbs/watch"},
      {"empty own directory",
       {{"TIDMRK_MONITOR_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "/run/user/1000/tidmrk"},
      {"empty own directory, nothing else", {{"TIDMRK_MONITOR_DIR", ""}}, fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvLookup env = [&c](const std::string& name) -> std::optional<std::string> {
      const auto found = c.env.find(name);
      return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(MonitorDirectory(env), c.expected);
  }
}

TEST(MonitorSocket, DirectoryWithoutALookupReadsTheProcessEnvironment) {
  const char* saved = std::getenv("TIDMRK_MONITOR_DIR");
  const std::string kept = saved ? saved : "";
  setenv("TIDMRK_MONITOR_DIR", "/srv/bbs/from-env", 1);
  EXPECT_EQ(MonitorDirectory(), "/srv/bbs/from-env");
  if (saved) {
    setenv("TIDMRK_MONITOR_DIR", kept.c_str(), 1);
  } else {
    unsetenv("TIDMRK_MONITOR_DIR");
  }
}

// Whatever the umask, a directory the door makes is 0700 and its socket 0600.
TEST_F(MonitorSocketTest, MakesAMissingDirectoryForItsOwnerAlone) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0777}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const std::string dir = dir_ + "/watch" + std::to_string(mask);
    ScopedUmask umask_during(mask);
    MonitorListener door(dir, 1);
    ASSERT_TRUE(door.Valid()) << door.Error();
    EXPECT_TRUE(S_ISDIR(Look(dir).st_mode));
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_EQ(Look(dir).st_uid, geteuid());
    EXPECT_TRUE(S_ISSOCK(Look(door.Path()).st_mode));
    EXPECT_EQ(ModeOf(door.Path()), 0600u);
  }
}

// Root opens any directory, so a umask taking the owner's bits is only seen by another user.
TEST_F(MonitorSocketTest, MakesAUsableDirectoryForAnOrdinaryUserWhateverTheUmask) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  const std::string home = dir_ + "/home";
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(chown(home.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  const std::string dir = home + "/watch";
  const int code = ExitCodeOf(StartAsNobody([&] {
    umask(0777);
    MonitorListener door(dir, 1);
    if (!door.Valid()) return 3;
    return ModeOf(dir) == 0700 && ModeOf(door.Path()) == 0600 ? 0 : 4;
  }));
  EXPECT_EQ(code, 0) << "2: could not become another user; 3: no listener; 4: wrong modes";
}

TEST_F(MonitorSocketTest, MakesOnlyTheLastPartOfTheDirectory) {
  MonitorListener door(dir_ + "/missing/watch", 1);
  EXPECT_FALSE(door.Valid());
  EXPECT_EQ(door.Fd(), -1);
  EXPECT_NE(door.Error().find(dir_ + "/missing/watch"), std::string::npos) << door.Error();
  EXPECT_NE(door.Error().find("the directory above must exist"), std::string::npos) << door.Error();
  EXPECT_TRUE(Entries(dir_).empty());
}

// A directory someone else could enter, or could have put there, is refused and left as it was.
TEST_F(MonitorSocketTest, RefusesADirectoryItCannotTrust) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir, const std::string& base)> make;
    std::string reason;
    bool needs_root = false;
  };
  const auto directory_with_mode = [](mode_t mode) {
    return [mode](const std::string& dir, const std::string&) {
      ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
      ASSERT_EQ(chmod(dir.c_str(), mode), 0);
    };
  };
  const Case cases[] = {
      {"open to its group", directory_with_mode(0770), "is open to other users (mode 0770); it must be 0700"},
      {"open to everyone", directory_with_mode(0755), "is open to other users (mode 0755)"},
      {"others may pass through", directory_with_mode(0701), "is open to other users (mode 0701)"},
      {"another user's",
       [](const std::string& dir, const std::string&) {
         ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
         ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
       },
       "belongs to uid 65534, not to this door's uid " + std::to_string(geteuid()), true},
      {"a symbolic link to a good directory",
       [](const std::string& dir, const std::string& base) {
         ASSERT_EQ(mkdir((base + "/real").c_str(), 0700), 0);
         ASSERT_EQ(symlink((base + "/real").c_str(), dir.c_str()), 0);
       },
       "is a symbolic link"},
      {"a file", [](const std::string& dir, const std::string&) { WriteFileBytes(dir, "keep"); },
       "is not a directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;
    const std::string base = dir_ + "/" + std::to_string(n++);
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    const std::string dir = base + "/watch";
    c.make(dir, base);
    const struct stat before = Look(dir);
    const std::vector<std::string> entries_before = Entries(base);

    MonitorListener door(dir, 1);
    EXPECT_FALSE(door.Valid());
    EXPECT_EQ(door.Fd(), -1);
    EXPECT_EQ(door.Accept(), -1);
    EXPECT_NE(door.Error().find(dir), std::string::npos) << door.Error();
    EXPECT_NE(door.Error().find(c.reason), std::string::npos) << door.Error();

    const struct stat after = Look(dir);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(Entries(base), entries_before);
    EXPECT_FALSE(Exists(dir + "/node1.sock")) << "nothing made inside (nor through the link)";
  }
}

TEST_F(MonitorSocketTest, RefusesASocketPathThatCannotBe) {
  const std::string long_dir = dir_ + "/" + std::string(120, 'd');
  struct Case {
    const char* name;
    std::string dir;
    int node;
    std::string reason;
  };
  const Case cases[] = {
      {"a negative node", dir_ + "/watch", -1, "no monitor socket for node -1"},
      {"a path too long for a socket", long_dir, 1, "is too long for a Unix socket"},
      {"no directory named", "", 1, "no monitor directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorListener door(c.dir, c.node);
    EXPECT_FALSE(door.Valid());
    EXPECT_NE(door.Error().find(c.reason), std::string::npos) << door.Error();
    EXPECT_TRUE(Entries(dir_).empty()) << "no directory made for a socket that cannot be";
  }
}

TEST_F(MonitorSocketTest, ServesAWatcherOfItsOwnUser) {
  MonitorListener door(dir_ + "/", 3);
  ASSERT_TRUE(door.Valid()) << door.Error();
  EXPECT_TRUE(door.Error().empty());
  EXPECT_EQ(door.Path(), dir_ + "/node3.sock");
  EXPECT_TRUE(S_ISSOCK(Look(door.Path()).st_mode));
  EXPECT_EQ(ModeOf(door.Path()), 0600u);
  EXPECT_EQ(ModeOf(dir_), 0700u) << "a good directory is left as it is";
  ASSERT_TRUE(CloseOnExecAndNonBlocking(door.Fd()));
  EXPECT_EQ(door.Accept(), -1) << "nobody waiting";

  std::string error = "left over";
  const int watcher = ConnectMonitor(door.Path(), error);
  ASSERT_GE(watcher, 0) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(CloseOnExecAndNonBlocking(watcher));
  const int served = door.Accept();
  ASSERT_GE(served, 0);
  EXPECT_TRUE(CloseOnExecAndNonBlocking(served));
  EXPECT_TRUE(Carries(served, watcher));
  EXPECT_TRUE(Carries(watcher, served));
  EXPECT_EQ(door.RefusedCount(), 0);
  EXPECT_EQ(door.Accept(), -1);
  close(watcher);
  close(served);
}

// Anything but a descriptor with a peer's credentials is refused: a failed look must not read as
// the zeroed credentials of root.
TEST(MonitorSocket, PeerAllowedWantsARealPeer) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_TRUE(PeerAllowed(pair[0]));
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_FALSE(PeerAllowed(pipe_fds[0]));
  EXPECT_FALSE(PeerAllowed(-1));
  for (int fd : {pair[0], pair[1], pipe_fds[0], pipe_fds[1]}) close(fd);
}

TEST_F(MonitorSocketTest, ConnectMonitorSaysWhyItCannot) {
  struct Case {
    const char* name;
    std::string path;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  const Case cases[] = {
      {"nothing there", dir_ + "/node9.sock", [](const std::string&) {}, std::strerror(ENOENT)},
      {"a crashed door's socket", dir_ + "/node8.sock", [](const std::string& p) { LeaveStaleSocket(p); },
       std::strerror(ECONNREFUSED)},
      {"a plain file", dir_ + "/node7.sock", [](const std::string& p) { WriteFileBytes(p, "x"); },
       "is not a socket"},
      {"a path too long", dir_ + "/" + std::string(120, 'n') + ".sock", [](const std::string&) {},
       "too long for a Unix socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(c.path);
    std::string error;
    EXPECT_EQ(ConnectMonitor(c.path, error), -1);
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST_F(MonitorSocketTest, ReplacesTheSocketOfACrashedDoor) {
  {
    ScopedUmask umask_during(022);
    LeaveStaleSocket(dir_ + "/node2.sock");
  }
  ASSERT_EQ(ModeOf(dir_ + "/node2.sock"), 0755u);
  MonitorListener door(dir_, 2);
  ASSERT_TRUE(door.Valid()) << door.Error();
  EXPECT_EQ(ModeOf(door.Path()), 0600u) << "a socket of its own in place of the old one";
  std::string error;
  const int watcher = ConnectMonitor(door.Path(), error);
  ASSERT_GE(watcher, 0) << error;
  const int served = door.Accept();
  EXPECT_GE(served, 0);
  close(watcher);
  close(served);
}

// A second door with the same node runs on without a socket; the first keeps its socket and its
// watchers, and other nodes in the same directory are not in the way.
TEST_F(MonitorSocketTest, LeavesALiveDoorsSocketAlone) {
  MonitorListener first(dir_, 2);
  ASSERT_TRUE(first.Valid()) << first.Error();
  const ino_t socket_file = Look(first.Path()).st_ino;
  {
    MonitorListener second(dir_, 2);
    EXPECT_FALSE(second.Valid());
    EXPECT_EQ(second.Error(), "another door with node 2 is listening at " + dir_ + "/node2.sock");
  }
  EXPECT_EQ(Look(first.Path()).st_ino, socket_file)
      << "neither the look nor the end of the second touched it";

  // The second door's look at the socket reaches the first as a connection that ends at once.
  const int look = first.Accept();
  ASSERT_GE(look, 0);
  char byte;
  EXPECT_EQ(read(look, &byte, 1), 0);
  close(look);

  std::string error;
  const int watcher = ConnectMonitor(first.Path(), error);
  ASSERT_GE(watcher, 0) << error;
  const int served = first.Accept();
  ASSERT_GE(served, 0);
  EXPECT_TRUE(Carries(watcher, served));
  close(watcher);
  close(served);

  MonitorListener other_node(dir_, 5);
  EXPECT_TRUE(other_node.Valid()) << other_node.Error();
}

// Only a socket is ever replaced; a symbolic link is not followed to one.
TEST_F(MonitorSocketTest, LeavesAnythingButASocketAtThePathAlone) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const std::string elsewhere = dir_ + "/elsewhere.sock";
  LeaveStaleSocket(elsewhere);
  const Case cases[] = {
      {"a file", [](const std::string& p) { WriteFileBytes(p, "precious"); }},
      {"a directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }},
      {"a symbolic link to a stale socket",
       [&elsewhere](const std::string& p) { ASSERT_EQ(symlink(elsewhere.c_str(), p.c_str()), 0); }},
  };
  int node = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/node" + std::to_string(node) + ".sock";
    c.make(path);
    const struct stat before = Look(path);
    MonitorListener door(dir_, node++);
    EXPECT_FALSE(door.Valid());
    EXPECT_EQ(door.Error(), path + " is in the way of the monitor socket: it is not a socket");
    EXPECT_EQ(Look(path).st_ino, before.st_ino);
    EXPECT_EQ(Look(path).st_mode, before.st_mode);
  }
  EXPECT_EQ(ReadFileBytes(dir_ + "/node10.sock"), "precious");
  EXPECT_TRUE(S_ISSOCK(Look(elsewhere).st_mode));
}

TEST_F(MonitorSocketTest, RemovesItsOwnSocketAtTheEndButNoOtherDoors) {
  std::string path;
  {
    MonitorListener door(dir_, 1);
    ASSERT_TRUE(door.Valid()) << door.Error();
    path = door.Path();
    ASSERT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Entries(dir_).empty());

  ino_t replacement = 0;
  {
    MonitorListener door(dir_, 1);
    ASSERT_TRUE(door.Valid()) << door.Error();
    // Someone took the name over while this door ran (by hand, or a door that found it stale).
    ASSERT_EQ(unlink(path.c_str()), 0);
    replacement = LeaveStaleSocket(path);
  }
  ASSERT_TRUE(Exists(path)) << "the other socket is not this door's to remove";
  EXPECT_EQ(Look(path).st_ino, replacement);
}

// The kernel's word on who connected is what refuses another user: the directory and the socket
// are opened up here, only within the test, so that the file modes do not do it first.
TEST_F(MonitorSocketTest, RefusesAPeerOfAnotherUserAndServesItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  MonitorListener door(dir_, 1);
  ASSERT_TRUE(door.Valid()) << door.Error();
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  ASSERT_EQ(chmod(door.Path().c_str(), 0666), 0);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string path = door.Path();
  const pid_t child = StartAsNobody([&] {
    close(ready[0]);
    // A watcher that is not root trusts no directory but its own, and no door but its own user's.
    std::string error;
    if (ConnectMonitor(path, error, true) >= 0 || error.find("the monitor directory") == std::string::npos)
      return 3;
    const int fd = RawConnect(path);
    if (fd < 0) return 4;
    if (write(ready[1], "c", 1) != 1) return 5;
    char byte;
    return read(fd, &byte, 1) == 0 ? 0 : 6;  // the door closed it unserved
  });
  ASSERT_GE(child, 0);
  close(ready[1]);
  char byte;
  const bool connected = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  const int refused = door.Accept();
  const int code = ExitCodeOf(child);
  ASSERT_EQ(code, 0) << "2: could not become another user; 3: an impostor was taken; 4: could not reach "
                        "the socket; 6: the door did not close the connection; 1xx: killed by signal xx";
  ASSERT_TRUE(connected);
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(door.RefusedCount(), 1) << "the raw connection; ConnectMonitor refused the directory first";

  ASSERT_EQ(chmod(dir_.c_str(), 0700), 0);
  std::string error;
  const int watcher = ConnectMonitor(door.Path(), error);
  ASSERT_GE(watcher, 0) << error;
  const int served = door.Accept();
  EXPECT_GE(served, 0);
  EXPECT_EQ(door.RefusedCount(), 1);
  close(watcher);
  close(served);
}

// Root may watch any user's door, where it is pointed.
TEST_F(MonitorSocketTest, ADoorOfAnotherUserServesRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  const std::string dir = dir_ + "/nobody";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t watcher_pid = fork();
  ASSERT_GE(watcher_pid, 0);
  if (watcher_pid == 0) {
    // The watcher, as root: waits for the door, then connects.
    alarm(10);
    close(ready[1]);
    char byte;
    if (read(ready[0], &byte, 1) != 1) _exit(1);
    std::string error;
    const int fd = ConnectMonitor(dir + "/node4.sock", error, true);
    if (fd < 0) _exit(3);
    _exit(ByteWithin2s(fd) == 'w' ? 0 : 4);
  }
  const int code = ExitCodeOf(StartAsNobody([&] {
    close(ready[0]);
    MonitorListener door(dir, 4);
    if (!door.Valid()) return 3;
    if (write(ready[1], "r", 1) != 1) return 4;
    pollfd waiting{door.Fd(), POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1) return 5;
    const int served = door.Accept();
    if (served < 0 || door.RefusedCount() != 0) return 6;
    return write(served, "w", 1) == 1 ? 0 : 7;
  }));
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(code, 0) << "2: could not become another user; 3: no listener; 5: nobody came; 6: root refused";

  int status = 0;
  ASSERT_EQ(waitpid(watcher_pid, &status, 0), watcher_pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the root watcher refused the door; 4: nothing came from it";
}

TEST_F(MonitorSocketTest, ListsTheDoorSocketsByNode) {
  for (const char* name : {"node12.sock", "node2.sock", "node1.sock", "node0.sock"})
    LeaveStaleSocket(dir_ + "/" + name);
  // Not door sockets: a second name for a node, no node, not a number, another ending, not a socket.
  for (const char* name :
       {"node01.sock", "node.sock", "nodeX.sock", "node-1.sock", "other.sock", "node4.sock.bak"}) {
    LeaveStaleSocket(dir_ + "/" + name);
  }
  WriteFileBytes(dir_ + "/node3.sock", "");
  ASSERT_EQ(mkdir((dir_ + "/node5.sock").c_str(), 0700), 0);

  const std::vector<std::pair<int, std::string>> expected = {{0, dir_ + "/node0.sock"},
                                                             {1, dir_ + "/node1.sock"},
                                                             {2, dir_ + "/node2.sock"},
                                                             {12, dir_ + "/node12.sock"}};
  EXPECT_EQ(ListMonitorSockets(dir_), expected);
  EXPECT_EQ(ListMonitorSockets(dir_ + "/"), expected);
  EXPECT_TRUE(ListMonitorSockets(dir_ + "/missing").empty());
}

// A socket bound at path by root and listening as uid: SO_PEERCRED names whoever called listen,
// so this is a door of that user as far as any watcher can tell. -1 when it cannot be made.
int ListenAs(uid_t uid, const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  const pid_t child = fork();
  if (child == 0)
    _exit(setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0 && listen(fd, 4) == 0 ? 0 : 1);
  return ExitCodeOf(child) == 0 ? fd : -1;
}

// Who a root watcher attaches to: its own door in its own directory, and another user's door only
// where it is pointed, in that user's private directory. Impostors (a peer other than the
// directory's owner), a directory others may write, a link in the directory's place: refused.
TEST_F(MonitorSocketTest, ARootWatcherTrustsOnlyTheDoorOfTheDirectorysOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  struct Case {
    const char* name;
    uid_t dir_owner;
    mode_t dir_mode;
    uid_t door;  // who listens
    bool pointed;
    bool via_link;        // the watcher is given a symbolic link to the directory
    const char* refusal;  // nullptr: attached
  };
  const Case cases[] = {
      {"own directory, own door", 0, 0700, 0, false, false, nullptr},
      {"another user's directory, pointed there", kNobody, 0700, kNobody, true, false, nullptr},
      {"another user's directory by default", kNobody, 0700, kNobody, false, false, "belongs to uid 65534"},
      {"an impostor in root's own directory", 0, 0700, kNobody, false, false, "served by uid 65534"},
      {"an impostor of a third uid", kNobody, 0700, kNobody - 1, true, false,
       "served by uid 65533, not by a door of uid 65534"},
      {"a directory others may write", kNobody, 0770, kNobody, true, false, "open to other users"},
      {"a link in the directory's place", kNobody, 0700, kNobody, true, true, "is a symbolic link"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = dir_ + "/d" + std::to_string(++n);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const int door = ListenAs(c.door, dir + "/node1.sock");
    ASSERT_GE(door, 0);
    ASSERT_EQ(chown(dir.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    std::string named = dir;
    if (c.via_link) {
      named = dir + ".link";
      ASSERT_EQ(symlink(dir.c_str(), named.c_str()), 0);
    }
    std::string error;
    const int fd = ConnectMonitor(named + "/node1.sock", error, c.pointed);
    if (c.refusal == nullptr) {
      EXPECT_GE(fd, 0) << error;
      EXPECT_TRUE(error.empty()) << error;
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
    if (fd >= 0) close(fd);
    close(door);
  }
}

// At the descriptor limit a waiting watcher can be neither taken nor refused the usual way, and
// the socket stays readable: the thread that polls it would spin. Each waiting one is taken with
// the spare descriptor and closed. Short of the limit, watchers that would leave the door fewer
// than the headroom are closed as well, so the write-back always has descriptors.
TEST_F(MonitorSocketTest, AtTheDescriptorLimitWaitingWatchersAreClosedNotLeftWaiting) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "no descriptor left" : "within the headroom");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);
      MonitorListener door(dir_, full ? 1 : 2);
      if (!door.Valid()) _exit(2);
      int watchers[3];
      for (int& w : watchers) {
        w = RawConnect(door.Path());
        if (w < 0) _exit(3);
      }
      const int lowest = dup(0);
      close(lowest);
      rlimit limit{};
      getrlimit(RLIMIT_NOFILE, &limit);
      // Full: every descriptor taken. Otherwise a few left, fewer than the headroom.
      limit.rlim_cur = static_cast<rlim_t>(lowest) + (full ? 2 : 4);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(4);
      if (full) {
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
      }
      if (door.Accept() != -1) _exit(5);
      pollfd listening{door.Fd(), POLLIN, 0};
      if (poll(&listening, 1, 0) != 0) _exit(6);  // still readable: a poll loop would spin
      for (int w : watchers) {
        char byte;
        if (read(w, &byte, 1) != 0) _exit(7);  // each was closed, not kept waiting
      }
      _exit(door.RefusedCount() == 3 && !door.Starved() ? 0 : 8);
    }
    EXPECT_EQ(ExitCodeOf(child), 0) << "5: a watcher was taken; 6: the socket stayed readable; 7: a watcher "
                                       "was kept waiting; 8: not counted as refused";
  }
}

}  // namespace
