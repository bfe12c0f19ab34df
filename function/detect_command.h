#pragma once
// moxuai --detect: each file rated as the detection page rates its text (the same
// worker, split and score), its report written as "导出报告" writes it, to
// DIR/<title>.html, and one row a file in DIR/scores.csv (UTF-8, header row first):
//   file,score,pieces,少量重复,中等重复,严重重复,skipped
// score is the figure the page shows at the end of that run, skipped the pieces the
// service did not rate; a file that could not be rated has only its name.
//
// With --json each file gives one object on standard output:
//   {"index":1,"source":"/in/1.txt","title":"1.txt","outcome":"rated","state":"68.62%",
//    "output":"/out/1.txt.html","failure_copy":null,"ms":420,"score":68.62,"pieces":12,"rated":12}
// (outcome rated or failed), and the run ends with
//   {"summary":true,"total":3,"rated":2,"failed":1,"not_sent":0,"stopped":false,"ms":1300}
#include "batch_command.h"
#include "command_output.h"

#include <QList>
#include <optional>

inline const QString kScoresFileName = QStringLiteral("scores.csv");

struct DetectScore {
    QString file;
    std::optional<double> score; // nothing: the file was not rated
    int pieces = 0;
    int light = 0;
    int medium = 0;
    int heavy = 0;
    int skipped = 0;
};

// The whole of scores.csv for these rows.
QByteArray scoresCsv(const QList<DetectScore> &rows);

// The exit status: kBatch* or kStoppedStatus.
int runDetectCommand(const BatchCommand &command, CommandOutput &out);
