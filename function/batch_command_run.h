#pragma once
// moxuai --batch once its command line is read: checks, login, then the batch worker
// with the window's manifest, or with --dry-run only the list of what it would do.
//
// With --json each file gives one object on standard output:
//   {"index":3,"source":"/in/3.txt","title":"3.txt","outcome":"converted","state":"转换成功",
//    "output":"/out/3.txt","failure_copy":null,"ms":812}
// (outcome converted, failed or skipped; index counts all the named sources from 1, so a
// file keeps its number from run to run), and the run ends with
//   {"summary":true,"total":10,"converted":7,"failed":1,"skipped":2,"not_sent":0,"stopped":false,"ms":9120}
// A dry run gives outcome "pending" for each file it would send and a summary with
// "dry_run":true, "points_needed" and the account's "points" (null for a guest).
#include "batch_command.h"
#include "command_output.h"

// The exit status: kBatch* or kStoppedStatus.
int runBatch(const BatchCommand &command, CommandOutput &out);
