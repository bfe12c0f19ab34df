#include "credential_store.h"

#include <qt5keychain/keychain.h>

namespace {
StoreAnswer answerOf(const QKeychain::Job &job) {
    StoreAnswer answer;
    switch (job.error()) {
    case QKeychain::NoError:
        answer.status = StoreStatus::Done;
        break;
    case QKeychain::EntryNotFound:
        answer.status = StoreStatus::NotFound;
        break;
    default:
        answer.status = StoreStatus::Unavailable;
        answer.errorText = job.errorString();
        break;
    }
    return answer;
}

template <typename JobType>
void run(JobType *job, const QString &username, QObject *context,
         std::function<void(const StoreAnswer &)> done,
         std::function<void(const JobType &, StoreAnswer &)> extract = {}) {
    job->setAutoDelete(true);
    job->setKey(username);
    // Where no store is reachable the password is not remembered at all, never in a file.
    job->setInsecureFallback(false);
    // Connected through context: once it is gone the answer is dropped.
    QObject::connect(job, &QKeychain::Job::finished, context, [job, done, extract](QKeychain::Job *) {
        StoreAnswer answer = answerOf(*job);
        if (extract && answer.status == StoreStatus::Done)
            extract(*job, answer);
        if (done)
            done(answer);
    });
    job->start();
}
} // namespace

void readStoredPassword(const QString &username, QObject *context,
                        std::function<void(const StoreAnswer &)> done) {
    run<QKeychain::ReadPasswordJob>(
        new QKeychain::ReadPasswordJob(kCredentialService), username, context, std::move(done),
        [](const QKeychain::ReadPasswordJob &job, StoreAnswer &answer) { answer.password = job.textData(); });
}

void storePassword(const QString &username, const QString &password, QObject *context,
                   std::function<void(const StoreAnswer &)> done) {
    auto *job = new QKeychain::WritePasswordJob(kCredentialService);
    job->setTextData(password);
    run<QKeychain::WritePasswordJob>(job, username, context, std::move(done));
}
