// moxu_devservice: the local stand-in service, run by scripts/run.sh and the end-to-end tests.
#include "dev_server.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

} // namespace

int main(int argc, char **argv) {
    ServiceOptions options;
    try {
        std::string usage;
        if (!parseServiceOptions(argc, argv, options, usage)) {
            std::cout << usage;
            return 0;
        }
    } catch (const OptionError &e) {
        std::cerr << "moxu_devservice: " << e.what() << "\n(--help lists the options)\n";
        return 2;
    }

    try {
        DevServer server(options);
        if (server.certificateCreated())
            std::cout << "已创建自签名证书: " << server.certificateFile() << "\n私钥: " << server.keyFile()
                      << "\n";
        else
            std::cout << "证书: " << server.certificateFile() << "\n";
        const DemoAccount &demo = server.demoAccount();
        if (demo.created)
            std::cout << "演示账号  用户名: " << demo.username << "  密码: " << demo.password
                      << "  (另存于状态文件夹的 demo-account.txt)\n";
        else
            std::cout << "演示账号: " << demo.username << " (密码见状态文件夹的 demo-account.txt)\n";

        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        try {
            server.start();
        } catch (const PortInUseError &) {
            std::cerr << "moxu_devservice: 端口 " << options.port << " 已被占用 (port " << options.port
                      << " is already in use); choose another with --port N, or --port 0 for any free one\n";
            return 3;
        }
        std::cout << "本地服务已启动: " << server.baseUrl() << std::endl;
        if (!options.portFile.empty()) {
            std::ofstream out(options.portFile + ".tmp");
            out << server.port() << "\n";
            out.close();
            if (!out || std::rename((options.portFile + ".tmp").c_str(), options.portFile.c_str()) != 0) {
                std::cerr << "moxu_devservice: cannot write " << options.portFile << "\n";
                return 1;
            }
        }
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::cout << "本地服务正在停止" << std::endl;
        server.stop();
    } catch (const std::exception &e) {
        std::cerr << "moxu_devservice: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
