/*
 * Starts the running test executable again as an unprivileged user when the process is root, waits
 * for it and passes on its exit status. A result of -1 tells the caller to run the tests itself.
 */
#include "Unprivileged.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t NOBODY = 65534;

bool executable(const char* path) {
    return ::access(path, X_OK) == 0;
}
} // namespace

namespace Unprivileged {

bool bound_by_permissions() {
    return ::geteuid() != 0;
}

int rerun(int argc, char* argv[]) {
    if (::geteuid() != 0)
        return -1;
    std::vector<std::string> command;
    if (executable("/usr/bin/setpriv"))
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    else if (executable("/usr/sbin/runuser"))
        command = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    else
        return -1;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    // readlink does not terminate the string; the size passed to it keeps one byte free for this.
    self[n] = '\0';
    char home[] = "/tmp/quorvin-nobody-XXXXXX";
    if (!::mkdtemp(home) || ::chown(home, NOBODY, NOBODY) != 0)
        return -1;
    command.push_back(self);
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    // These pointers refer to the strings in command, which must stay unchanged until execv.
    std::vector<char*> args;
    for (std::string& a : command)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("HOME", home, 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    // A failed fork or a child ended by a signal counts as a failed test, not as a reason to run
    // as root.
    if (!waited || !WIFEXITED(status))
        return 1;
    // the user exists on every system this runs on; a failed start runs the test as root
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

} // namespace Unprivileged
