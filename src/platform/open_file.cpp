#include "platform/open_file.h"

#include <cerrno>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace zev {

bool OpenWithDefaultApplication(const QByteArray& nativePath, QString* error) {
    if (nativePath.isEmpty()) {
        if (error)
            *error = QStringLiteral("No file to open");
        return false;
    }
    // A relative path starting with "-" would read as an option of the opener.
    QByteArray path = nativePath;
    if (path.startsWith('-'))
        path.prepend("./");
    // Everything exec needs is made before the fork: between fork and exec only
    // async-signal-safe calls are allowed in a threaded program.
    const char* program = "xdg-open";
    char* const argv[] = {const_cast<char*>(program), path.data(), nullptr};
    // Two forks: the intermediate child exits at once and is reaped here, so the opener is
    // adopted by init and never lingers as a zombie of the file manager.
    const pid_t child = ::fork();
    if (child < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(program, argv);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error)
            *error = QStringLiteral("The opener could not be started");
        return false;
    }
    return true;
}

} // namespace zev
