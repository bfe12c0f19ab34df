#pragma once
// Every request the client sends to the service: its path, method and fields in order.
// Each function sends one request and returns the reply unparsed; failures are the
// exceptions of ServiceClient (ConnectionError, ReadTimeoutError, ReplyTooLargeError).
// The *Fields functions give the form fields alone, so a body can be checked byte for byte.
#include "result_map.h"
#include "service_session.h"

#include <QString>

namespace endpoints {

inline const QString kVersionPath = QStringLiteral("/guiapi/gui_update");
inline const QString kSmsPath = QStringLiteral("/guiapi/gui_sms");
inline const QString kRegisterPath = QStringLiteral("/guiapi/gui_register");
inline const QString kLoginPath = QStringLiteral("/login");
inline const QString kAccountPath = QStringLiteral("/guiapi/uselist");
inline const QString kFeedbackPath = QStringLiteral("/guiapi/liuyan");
inline const QString kConversionPath = QStringLiteral("/function/yjwycapi");
inline const QString kDetectPiecePath = QStringLiteral("/function/ycdjcapi");
inline const QString kDetectEndPath = QStringLiteral("/function/ycdjckc");

// Pages opened in the browser, under the base address.
inline const QString kForgotPasswordPage = QStringLiteral("/forgetpwd");

// The option values the window hands over: ticked and not ticked.
inline const QString kOptionOn = QStringLiteral("true");
inline const QString kOptionOff = QStringLiteral("False");
// The mode texts of the conversion request.
inline const QString kSingleMode = QStringLiteral("PC客户端单篇模式");
inline const QString kBatchMode = QStringLiteral("PC客户端批量模式");

FormFields smsFields(const QString &phone);
FormFields registerFields(const QString &username, const QString &password, const QString &phone);
FormFields loginFields(const QString &username, const QString &password);
FormFields feedbackFields(const QString &message);
// dict_data is the mapping literal of requestMap (title, aitd, content).
FormFields conversionFields(const ResultMap &requestMap, const QString &optionData2,
                            const QString &optionData5, const QString &optionData6, const QString &typeMsg);
FormFields detectPieceFields(const QString &piece, int id);

// GET, no query.
ServiceReply versionCheck(ServiceClient &client, RequestLimits limits = {});
ServiceReply smsCode(ServiceClient &client, const QString &phone, RequestLimits limits = {});
ServiceReply registerAccount(ServiceClient &client, const QString &username, const QString &password,
                             const QString &phone, RequestLimits limits = {});
ServiceReply login(ServiceClient &client, const QString &username, const QString &password,
                   RequestLimits limits = {});
// Empty body, no content type.
ServiceReply accountData(ServiceClient &client, RequestLimits limits = {});
ServiceReply feedback(ServiceClient &client, const QString &message, RequestLimits limits = {});
// optionData2 "文字排版", optionData5 "保留图片", optionData6 "去除标签": kOptionOn or kOptionOff.
ServiceReply conversion(ServiceClient &client, const ResultMap &requestMap, const QString &optionData2,
                        const QString &optionData5, const QString &optionData6, const QString &typeMsg,
                        RequestLimits limits = {});
ServiceReply detectPiece(ServiceClient &client, const QString &piece, int id, RequestLimits limits = {});
// Empty body, no content type; nobody reads its reply.
ServiceReply detectionEnd(ServiceClient &client, RequestLimits limits = {});

} // namespace endpoints
