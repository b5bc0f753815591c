#include "tests/Support/VirtualDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

const char* const kXvfbPath = "/usr/bin/Xvfb";

bool VirtualDisplay::Start()
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    m_Pid = fork();
    if (m_Pid == 0)
    {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execl(kXvfbPath, kXvfbPath, "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(fds[1]);
    char buffer[16] = {};
    ssize_t got = 0, n;
    while (got < (ssize_t)sizeof(buffer) - 1 && (n = read(fds[0], buffer + got, sizeof(buffer) - 1 - got)) > 0)
    {
        got += n;
        if (buffer[got - 1] == '\n')
            break;
    }
    close(fds[0]);
    if (got <= 0)
        return false;
    m_Name = ":" + std::string(buffer, buffer[got - 1] == '\n' ? got - 1 : got);
    return true;
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_Pid > 0)
    {
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
}
