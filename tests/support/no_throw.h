#pragma once
// An exception that leaves a Qt test function ends the whole test program, and the
// report then names neither the test nor the message. Statements that are expected to
// succeed (or to fail with a result rather than a throw) go through this instead:
//
//   ConversionResult result;
//   VERIFY_NO_THROW(result = get_zhuanhuan_data(...));
#include <QByteArray>
#include <QtTest>
#include <exception>

#define VERIFY_NO_THROW(...)                                                                                 \
    do {                                                                                                     \
        QByteArray thrown_;                                                                                  \
        try {                                                                                                \
            __VA_ARGS__;                                                                                     \
        } catch (const std::exception &e) {                                                                  \
            thrown_ = QByteArray("threw: ") + e.what();                                                      \
        } catch (...) {                                                                                      \
            thrown_ = "threw something that is not a std::exception";                                        \
        }                                                                                                    \
        if (!thrown_.isEmpty())                                                                              \
            QFAIL(thrown_.constData());                                                                      \
    } while (false)
