// The program as a user starts it from a terminal: the built executable in a fresh
// folder, no service reachable. Its window comes up, each of the six pages is shown by
// a click on its button, the window is closed, and the program has printed nothing at
// all. It runs on an X server of its own, so that no other test's window lies over it
// while its pictures are compared, and the clicks go to its window as the server's
// events.
#include "maingui/main_gui.h"
#include "support/timing.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Our own connection to the program's X server.
class Display {
public:
    explicit Display(const QByteArray &name) : connection(xcb_connect(name.constData(), nullptr)) {}
    ~Display() { xcb_disconnect(connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool ok() const { return !xcb_connection_has_error(connection); }

    // The viewable top-level window with this title, or none.
    xcb_window_t findWindow(const QString &title) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_atom_t name = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
                xcb_get_window_attributes_reply(connection,
                                                xcb_get_window_attributes(connection, children[i]), nullptr),
                &free);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> property(
                xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, children[i], name, utf8, 0, 256), nullptr),
                &free);
            if (!property)
                continue;
            const QString shown =
                QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property.get())),
                                  xcb_get_property_value_length(property.get()));
            if (shown == title)
                return children[i];
        }
        return XCB_NONE;
    }

    // The window's pixels in a rectangle of it, as the server holds them.
    QByteArray pixels(xcb_window_t window, const QRect &area) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> image(
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                              int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                                              uint16_t(area.height()), ~0u),
                                nullptr),
            &free);
        if (!image)
            return QByteArray();
        return QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(image.get())),
                          xcb_get_image_data_length(image.get()));
    }

    // A left click at a point of the window, delivered to the client that made it.
    void click(xcb_window_t window, QPoint at) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            xcb_button_press_event_t event{};
            event.response_type = type;
            event.detail = 1;
            event.time = XCB_CURRENT_TIME;
            event.root = root;
            event.event = window;
            event.child = XCB_NONE;
            event.root_x = int16_t(at.x());
            event.root_y = int16_t(at.y());
            event.event_x = int16_t(at.x());
            event.event_y = int16_t(at.y());
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            event.same_screen = 1;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char *>(&event));
        }
        xcb_flush(connection);
    }

private:
    xcb_connection_t *connection;

    xcb_atom_t atom(const char *name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                                  nullptr),
            &free);
        return reply ? reply->atom : XCB_NONE;
    }
};

// A loopback port that nothing listens on: taken from the system, then let go.
quint16 closedPort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 9;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return port;
}

// The program and all it has printed so far, read as it comes.
struct Program {
    QProcess process;
    QByteArray out;
    QByteArray err;
    Program() {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [this] { err += process.readAllStandardError(); });
    }
    bool running() const { return process.state() != QProcess::NotRunning; }
    QString printed() {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return QStringLiteral("stdout:\n%1\nstderr:\n%2")
            .arg(QString::fromLocal8Bit(out), QString::fromLocal8Bit(err));
    }
};

} // namespace

class TestQuietStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sixPagesShownAndClosedPrintNothing();

private:
    QProcess server;
    QByteArray display;
};

void TestQuietStart::initTestCase() {
    // The server picks a free display itself and says which on its standard output.
    server.setStandardErrorFile(QProcess::nullDevice());
    // The server is not the program under test: no sanitizer runtime of the test's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    QVERIFY2(server.waitForStarted(kMustHappenMs), qPrintable(server.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, kMustHappenMs);
    display = QByteArray(":") + server.readLine().trimmed();
    QVERIFY2(display.size() > 1, "the X server named no display");
}

void TestQuietStart::cleanupTestCase() {
    server.terminate();
    if (!server.waitForFinished(kMustHappenMs))
        server.kill();
}

void TestQuietStart::sixPagesShownAndClosedPrintNothing() {
    // Where the buttons lie, from the window's own form laid out as the program lays it out.
    QWidget host;
    Ui_MainWindow form;
    form.setupUi(&host);
    form.verticalLayout_2->activate();
    const auto centre = [&host](const QWidget *widget) {
        return widget->mapTo(&host, widget->rect().center());
    };
    const QRect pageArea = QRect(form.stackedWidget->mapTo(&host, QPoint(0, 0)), form.stackedWidget->size())
                               .intersected(host.rect());
    const QPoint sidebarBelowButtons = form.frame->mapTo(&host, QPoint(100, form.frame->height() - 60));
    // Every page in turn, each differing from the one before; the user centre, shown at
    // start, comes last.
    const QList<QPushButton *> pageButtons{form.pushButton_5, form.pushButton_4,  form.pushButton_11,
                                           form.pushButton_9, form.pushButton_10, form.pushButton};

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::link(QStringLiteral(MOXU_SOURCE_DIR "/icons"), folder.filePath(QStringLiteral("icons"))));
    QFile settings(folder.filePath(QStringLiteral("settings.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("base_url=\"https://127.0.0.1:" + QByteArray::number(closedPort()) + "\"\n");
    settings.close();

    Program program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.process.setProcessEnvironment(environment);
    program.process.setWorkingDirectory(folder.path());
    program.process.start(QStringLiteral(MOXU_PROGRAM), QStringList());
    QVERIFY2(program.process.waitForStarted(kMustHappenMs), qPrintable(program.process.errorString()));
    const auto stop = qScopeGuard([&] {
        if (program.running()) {
            program.process.kill();
            program.process.waitForFinished(kMustHappenMs);
        }
    });

    Display x(display);
    QVERIFY(x.ok());
    xcb_window_t window = XCB_NONE;
    QTRY_VERIFY_WITH_TIMEOUT((window = x.findWindow(QStringLiteral("墨序AI伪原创"))) != XCB_NONE ||
                                 !program.running(),
                             kMustHappenMs);
    QVERIFY2(window != XCB_NONE, qPrintable(program.printed()));
    // Drawn once: the sidebar's dark grey stands below its buttons.
    const QRect probe(sidebarBelowButtons, QSize(1, 1));
    QTRY_VERIFY_WITH_TIMEOUT(x.pixels(window, probe).left(3) == QByteArray("\x25\x25\x25", 3) ||
                                 !program.running(),
                             kMustHappenMs);

    for (QPushButton *button : pageButtons) {
        const QByteArray before = x.pixels(window, pageArea);
        x.click(window, centre(button));
        // The new page is on the screen, so the program has laid it out and painted it.
        QTRY_VERIFY_WITH_TIMEOUT(x.pixels(window, pageArea) != before || !program.running(), kMustHappenMs);
        QVERIFY2(program.running(), qPrintable(program.printed()));
    }

    x.click(window, centre(form.pushButton_2));
    QVERIFY2(program.process.waitForFinished(kMustHappenMs), "the window did not close");
    const QString printed = program.printed();
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.process.exitCode() == 0, qPrintable(printed));
    QVERIFY2(program.out.isEmpty() && program.err.isEmpty(), qPrintable(printed));
}

QTEST_MAIN(TestQuietStart)
#include "tst_quiet_start.moc"
