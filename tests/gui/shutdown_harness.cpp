// The program's start and end, for the shutdown test. The window closes itself
// shortly after it is shown.
//   shutdown_harness            a worker that nothing can wake waits in recv() on a
//                               loopback connection whose peer never sends
//   shutdown_harness toast MS   a toast is on screen when the window closes; it
//                               closes itself MS milliseconds later
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "qdialog/msg_gui.h"

#include <QElapsedTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class BlockedWorker : public Worker {
public:
    explicit BlockedWorker(int socket) : socket_(socket) {}

protected:
    void work() override {
        std::puts("worker waiting");
        std::fflush(stdout);
        char byte;
        ::recv(socket_, &byte, 1, 0);
    }

private:
    int socket_;
};

// A connected pair on 127.0.0.1; the accepted end is kept open and silent.
int silentConnection() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(client, reinterpret_cast<sockaddr *>(&address), length) != 0)
        return -1;
    if (::accept(listener, nullptr, nullptr) < 0)
        return -1;
    return client;
}
} // namespace

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    const bool toast = argc > 2 && qstrcmp(argv[1], "toast") == 0;
    Myui window;
    window.show();

    if (!toast) {
        const int socket = silentConnection();
        if (socket < 0)
            return 3;
        startWorker(new BlockedWorker(socket));
    }

    QElapsedTimer sinceClose;
    QTimer::singleShot(300, &window, [&] {
        if (toast) {
            window.popup_msg(QStringLiteral("再见"), QStringLiteral("border-image:url(icons/通过.png)"));
            window.msg_d->timer->start(QByteArray(argv[2]).toInt());
        }
        std::puts("closing");
        std::fflush(stdout);
        sinceClose.start();
        window.ui->pushButton_2->click();
    });
    const int rc = finishAfterEventLoop(app.exec());
    // The harness's own clock: a loaded machine can delay the parent's reading of
    // "closing", which would shorten a span measured there.
    std::printf("loop ended %lld ms after closing\n", static_cast<long long>(sinceClose.elapsed()));
    std::fflush(stdout);
    return rc;
}
