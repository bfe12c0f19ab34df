#pragma once
// What the harnesses share: the run named on the command line, a fake service that
// finds the client up to date, and the close of the window with a line for the test.
#include "function/endpoints.h"
#include "maingui/main_gui.h"
#include "qdialog/msg_gui.h"
#include "support/fake_service.h"

#include <cstdio>
#include <map>
#include <string>

// The entry of `table` that argv[1] names; nothing (after printing the names) otherwise.
template <class Scenario>
const Scenario *scenarioFromArguments(int argc, char **argv, const std::map<std::string, Scenario> &table) {
    const auto found = argc > 1 ? table.find(argv[1]) : table.end();
    if (found != table.end())
        return &found->second;
    std::fprintf(stderr, "usage: %s CASE, one of:", argv[0]);
    for (const auto &entry : table)
        std::fprintf(stderr, " %s", entry.first.c_str());
    std::fputs("\n", stderr);
    return nullptr;
}

inline void answerVersionCheck(FakeService &service) {
    service.setReply(endpoints::kVersionPath,
                     FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
}

// Prints `line` for the test, then clicks the close button. A toast on screen would
// keep the program until it closes itself, as it should (tst_window_shutdown); these
// runs are about how the work ends, so it goes first.
inline void closeTheWindow(Myui &window, const QByteArray &line) {
    if (window.msg_d)
        window.msg_d->close();
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
    window.ui->pushButton_2->click();
}
