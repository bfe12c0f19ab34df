#include "endpoints.h"

#include "mapping_literal.h"

namespace endpoints {

FormFields smsFields(const QString &phone) {
    return {{QStringLiteral("phone"), phone}};
}

FormFields registerFields(const QString &username, const QString &password, const QString &phone) {
    return {{QStringLiteral("username"), username},
            {QStringLiteral("password"), password},
            {QStringLiteral("phone"), phone}};
}

FormFields loginFields(const QString &username, const QString &password) {
    return {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
}

FormFields feedbackFields(const QString &message) {
    return {{QStringLiteral("liuyan"), message}};
}

FormFields conversionFields(const ResultMap &requestMap, const QString &optionData2,
                            const QString &optionData5, const QString &optionData6, const QString &typeMsg) {
    return {{QStringLiteral("dict_data"), writeMappingLiteral(requestMap)},
            {QStringLiteral("option_data2"), optionData2},
            {QStringLiteral("option_data5"), optionData5},
            {QStringLiteral("option_data6"), optionData6},
            {QStringLiteral("type_msg"), typeMsg}};
}

FormFields detectPieceFields(const QString &piece, int id) {
    return {{QStringLiteral("data"), piece}, {QStringLiteral("id"), QString::number(id)}};
}

ServiceReply versionCheck(ServiceClient &client, RequestLimits limits) {
    return client.get(kVersionPath, limits);
}

ServiceReply smsCode(ServiceClient &client, const QString &phone, RequestLimits limits) {
    return client.postForm(kSmsPath, smsFields(phone), limits);
}

ServiceReply registerAccount(ServiceClient &client, const QString &username, const QString &password,
                             const QString &phone, RequestLimits limits) {
    return client.postForm(kRegisterPath, registerFields(username, password, phone), limits);
}

ServiceReply login(ServiceClient &client, const QString &username, const QString &password,
                   RequestLimits limits) {
    return client.postForm(kLoginPath, loginFields(username, password), limits);
}

ServiceReply accountData(ServiceClient &client, RequestLimits limits) {
    return client.postEmpty(kAccountPath, limits);
}

ServiceReply feedback(ServiceClient &client, const QString &message, RequestLimits limits) {
    return client.postForm(kFeedbackPath, feedbackFields(message), limits);
}

ServiceReply conversion(ServiceClient &client, const ResultMap &requestMap, const QString &optionData2,
                        const QString &optionData5, const QString &optionData6, const QString &typeMsg,
                        RequestLimits limits) {
    return client.postForm(kConversionPath,
                           conversionFields(requestMap, optionData2, optionData5, optionData6, typeMsg),
                           limits);
}

ServiceReply detectPiece(ServiceClient &client, const QString &piece, int id, RequestLimits limits) {
    return client.postForm(kDetectPiecePath, detectPieceFields(piece, id), limits);
}

ServiceReply detectionEnd(ServiceClient &client, RequestLimits limits) {
    return client.postEmpty(kDetectEndPath, limits);
}

} // namespace endpoints
