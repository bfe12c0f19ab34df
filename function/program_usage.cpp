#include "program_usage.h"

#include "batch_command.h"
#include "console.h"

#include <cstring>

QString programHelpText() {
    return QStringLiteral(
               "用法 (usage): moxuai\n"
               "              moxuai --help | --version\n"
               "              moxuai --batch --out 目录 [选项] 文件或文件夹...\n"
               "              moxuai --detect --out 目录 [选项] 文件或文件夹...\n"
               "\n"
               "墨序AI伪原创：把中文文章改写为伪原创、检测原创度的桌面客户端。\n"
               "不带选项时打开窗口。\n"
               "A desktop client for a service that rewrites Chinese articles and rates how original\n"
               "a text is. Without options it opens its window.\n"
               "\n"
               "  --help              显示本帮助                       show this help\n"
               "  --version           显示版本                         show the version\n"
               "  --batch             不打开窗口批量转换，见下         convert files without a window, see "
               "below\n"
               "  --detect            不打开窗口检测原创度，见下       rate files without a window, see below\n"
               "\n") +
           batchHelpText();
}

QString programVersionText() {
    return QStringLiteral("moxuai " MOXU_VERSION "\n"
                          "Copyright (C) 2026-2027 墨序AI伪原创 developers\n"
                          "许可证 (license): MIT\n");
}

std::optional<int> runInformationCommand(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            attachConsole();
            writeConsole(ConsoleStream::Out, (help ? programHelpText() : programVersionText()).toUtf8());
            return 0;
        }
    }
    return std::nullopt;
}
