/*
 * Brings up a private D-Bus daemon, two network namespaces and an avahi-daemon in each, and takes
 * them down again. The constructor runs Start, which records every process, namespace and folder
 * in a member once it exists. A step that fails returns through Fail, and the constructor then
 * calls Stop, which undoes whatever was recorded. The free helpers start programs, wait for them
 * with a time limit and watch their logs for the text that shows they are ready.
 */
#include "QVAvahiPeer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "QVTestFolder.h"

extern char** environ;

namespace qvtest {

namespace {

// Starts a program with its output appended to the log; its process id or -1.
pid_t Spawn(const std::vector<std::string>& words, const std::string& log) {
  // The pointers lead into the strings of words, so words must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Has to follow the opening of descriptor 1, since it makes standard error a copy of it.
  // Appending lets successive commands share one log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly, so zero is the only success.
  return rc == 0 ? pid : -1;
}

// Waits at most the bound for the child; its exit status, or -1 (then it is killed).
int WaitExit(pid_t pid, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  // waitpid gives 0 for as long as the child is still running.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so that it does not remain as a zombie.
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal has no exit status and is reported as -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Run(const std::vector<std::string>& words, const std::string& log) {
  pid_t pid = Spawn(words, log);
  return pid > 0 && WaitExit(pid, std::chrono::seconds(10)) == 0;
}

void StopChild(pid_t pid) {
  // kill with -1 would signal every process this one may signal, and 0 its whole process group, so
  // an unset id must stop here.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, std::chrono::seconds(5)) == -1) return;  // killed after the bound
}

bool WaitForText(const std::string& path, const std::string& text, pid_t alive, std::chrono::milliseconds bound) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadTextFile(path).find(text) != std::string::npos) return true;
    // A daemon that ends early ends the wait as well, instead of using up the full time. The log
    // is searched first, so text written just before the exit still counts.
    if (alive > 0 && waitpid(alive, nullptr, WNOHANG) == alive) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool Installed(const char* path) { return access(path, X_OK) == 0; }

std::string Ip() {
  // The full paths are tried first because the sbin folders are not on every PATH; the bare name
  // is left to the PATH search of posix_spawnp.
  for (const char* p : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (Installed(p)) return p;
  return "ip";
}

}  // namespace

AvahiPeer::AvahiPeer() {
  if (!Start()) Stop();
}

AvahiPeer::~AvahiPeer() { Stop(); }

// Always returns false, so a failing step can record its reason and leave Start in one statement.
bool AvahiPeer::Fail(const std::string& why) {
  failure_ = why;
  return false;
}

bool AvahiPeer::Start() {
  // The programs and the rights are checked before anything is created, so these failures leave
  // nothing to undo.
  for (const char* program : {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon"})
    if (!Installed(program)) return Fail(std::string("no ") + program);
  if (geteuid() != 0) return Fail("not root: no network namespaces can be made");
  char tmpl[] = "/tmp/qvavahiXXXXXX";
  if (!mkdtemp(tmpl)) return Fail("no temporary folder");
  folder_ = tmpl;
  const std::string log = folder_ + "/setup.log";
  // The process id keeps the namespace names of test processes that run at the same time apart:
  // process 4321 makes qvavahi-4321-c and qvavahi-4321-p.
  const std::string tag = std::to_string(getpid());

  // The private system bus.
  const std::string bus = folder_ + "/bus";
  busAddress_ = "unix:path=" + bus;
  if (!WriteTextFile(folder_ + "/bus.conf",
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n  <type>system</type>\n  <listen>" + busAddress_ + "</listen>\n"
                     "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                     "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n    <allow send_type=\"method_call\"/>\n"
                     "    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
                     "  </policy>\n</busconfig>\n"))
    return Fail("cannot write the bus configuration");
  // With --nofork the daemon keeps the process id that was spawned, so bus_ can be waited for and
  // stopped.
  bus_ = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork"}, folder_ + "/bus.log");
  if (bus_ < 0) return Fail("dbus-daemon does not start");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  struct stat st;
  // The socket file is the sign that the bus is ready. The wait ends early if the daemon exits.
  while (stat(bus.c_str(), &st) != 0) {
    if (std::chrono::steady_clock::now() > deadline || waitpid(bus_, nullptr, WNOHANG) == bus_)
      return Fail("dbus-daemon made no socket: " + ReadTextFile(folder_ + "/bus.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  // The two namespaces and the link between them.
  const std::string client = "qvavahi-" + tag + "-c", printer = "qvavahi-" + tag + "-p";
  for (const std::string& ns : {client, printer}) {
    if (!Run({Ip(), "netns", "add", ns}, log))
      return Fail("network namespaces cannot be made here: " + ReadTextFile(log));
    // Recorded only once made, so if the second namespace fails Stop still removes the first.
    namespaces_.push_back(ns);
  }
  if (!Run({Ip(), "link", "add", "qvclient", "netns", client, "type", "veth", "peer", "name", "qvprinter", "netns",
            printer},
           log) ||
      !Run({Ip(), "-n", client, "addr", "add", "169.254.77.1/16", "dev", "qvclient"}, log) ||
      !Run({Ip(), "-n", printer, "addr", "add", std::string(kPrinterAddress) + "/16", "dev", "qvprinter"}, log) ||
      !Run({Ip(), "-n", client, "link", "set", "qvclient", "up"}, log) ||
      !Run({Ip(), "-n", printer, "link", "set", "qvprinter", "up"}, log))
    return Fail("the veth pair cannot be made: " + ReadTextFile(log));

  // The daemons: IPv4 only, on the veth end only, no wide area.
  for (const std::string side : {"client", "printer"}) {
    // side names the file, the host and the interface, so "qv" + side must match the veth names
    // above. Only the client's daemon joins the bus, where the resolver looks for it.
    if (!WriteTextFile(folder_ + "/" + side + ".conf",
                       "[server]\nhost-name=qv" + side + "\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=no\n"
                       "allow-interfaces=qv" + side + "\nenable-dbus=" + (side == "client" ? "yes" : "no") +
                       "\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n"))
      return Fail("cannot write the daemon configuration");
  }
  const std::string clientServices = folder_ + "/client-services", printerServices = folder_ + "/printer-services";
  // The client's folder stays empty, so its daemon has no static service to publish; the printer's
  // gets the single service file.
  if (mkdir(clientServices.c_str(), 0755) != 0 || mkdir(printerServices.c_str(), 0755) != 0 ||
      !WriteTextFile(printerServices + "/printer.service",
                     "<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n  <name>" + std::string(kServiceName) +
                         "</name>\n  <service>\n    <type>" + kServiceType +
                         "</type>\n    <port>631</port>\n  </service>\n</service-group>\n"))
    return Fail("cannot write the service file");
  // Set before the daemons are spawned because they inherit this environment; the resolver in this
  // process uses the same variable.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.c_str(), 1);
  const std::string clientLog = folder_ + "/client.log", printerLog = folder_ + "/printer.log";
  pid_t c = StartDaemon(client, folder_ + "/client.conf", clientServices, clientLog);
  pid_t p = StartDaemon(printer, folder_ + "/printer.conf", printerServices, printerLog);
  if (c < 0 || p < 0) return Fail("avahi-daemon does not start");
  // The client's daemon only has to be running, while the printer's must also have announced its
  // service before a test can find it.
  if (!WaitForText(clientLog, "Server startup complete", c, std::chrono::seconds(15)))
    return Fail("the resolver's avahi-daemon did not come up: " + ReadTextFile(clientLog));
  if (!WaitForText(printerLog, "successfully established", p, std::chrono::seconds(15)))
    return Fail("the printer's avahi-daemon did not publish: " + ReadTextFile(printerLog));
  return true;
}

// Inside the namespace, in the mount namespace that "ip netns exec" makes: a /run of
// its own (the daemon's pid file and socket) and the static services of the test.
pid_t AvahiPeer::StartDaemon(const std::string& ns, const std::string& config, const std::string& services,
                             const std::string& log) {
  // The word after the script becomes $0, so services is $1 and config is $2, and neither path
  // needs quoting inside the script. The final exec puts avahi-daemon in the shell's place, so the
  // process id returned is the daemon's own.
  pid_t pid = Spawn({Ip(), "netns", "exec", ns, "sh", "-c",
                     "mount -t tmpfs qvavahi /run && mount --bind \"$1\" /etc/avahi/services && "
                     "exec /usr/sbin/avahi-daemon -f \"$2\" --no-drop-root --no-chroot --no-rlimits",
                     "sh", services, config},
                    log);
  if (pid > 0) daemons_.push_back(pid);
  return pid;
}

// Undoes Start in an order that respects use: the daemons before their namespaces and their bus,
// and the folder last because it holds their files. Members are reset as it goes, so the
// destructor can call it again after a failed constructor. failure_ is kept for the test to read.
void AvahiPeer::Stop() {
  for (pid_t pid : daemons_) StopChild(pid);
  daemons_.clear();
  for (const std::string& ns : namespaces_) Run({Ip(), "netns", "del", ns}, "/dev/null");
  namespaces_.clear();
  StopChild(bus_);
  bus_ = -1;
  if (!busAddress_.empty()) unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (!folder_.empty()) RemoveTree(folder_);
  folder_.clear();
}

}  // namespace qvtest
