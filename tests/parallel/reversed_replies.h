#pragma once
// Conversion replies for files whose text is "文章N", and a fake-service handler that
// answers each group of files last file first: file 1 of a group waits until the rest
// of its group is answered, so a run gets anywhere only with the whole group in flight.
#include "function/mapping_literal.h"
#include "function/utf8.h"
#include "support/fake_service.h"
#include "support/form_fields.h"
#include "support/timing.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

inline const QString kConversionPath = QStringLiteral("/function/yjwycapi");

inline int fileNumber(const RecordedRequest &request) {
    const QString content =
        jsonText(readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
    return content.mid(2).toInt();
}

// Every kind of outcome that travels as a report: rewrites, a refusal with its own
// message, a status 500 and a body that is not JSON.
inline FakeReply replyFor(int number) {
    if (number == 3)
        return FakeReply::json(R"({"code":405,"msg":"积分不足，请充值"})");
    if (number == 6)
        return FakeReply::text("<html>oops</html>", "text/html", 500);
    if (number == 8)
        return FakeReply::text("not json", "text/plain");
    const ResultMap map = {{"code", 200},
                           {"data", {{"n_content", qstringToUtf8(QStringLiteral("改写%1").arg(number))}}}};
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

class ReversedGroups {
public:
    ReversedGroups(int groupSize, int files) : groupSize(groupSize), files(files) {}

    FakeService::Handler handler() {
        return [this](const RecordedRequest &request) {
            const int number = fileNumber(request);
            const int groupEnd = std::min(((number - 1) / groupSize + 1) * groupSize, files);
            std::unique_lock<std::mutex> guard(lock);
            answeredOne.wait_for(guard, kMustHappen, [&] {
                for (int later = number + 1; later <= groupEnd; ++later)
                    if (!answered.count(later))
                        return false;
                return true;
            });
            answered.insert(number);
            order.push_back(number);
            answeredOne.notify_all();
            return replyFor(number);
        };
    }
    std::vector<int> answerOrder() {
        std::lock_guard<std::mutex> guard(lock);
        return order;
    }

private:
    const int groupSize;
    const int files;
    std::mutex lock;
    std::condition_variable answeredOne;
    std::set<int> answered;
    std::vector<int> order;
};
