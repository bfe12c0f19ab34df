#include "service_logic.h"

#include "form_decode.h"
#include "json_text.h"
#include "mapping_literal.h"
#include "secrets.h"
#include "text_engine.h"
#include "utf8.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <string_view>

namespace {

constexpr std::int64_t kSessionIdleSeconds = 12 * 3600;
constexpr std::size_t kMaxSessions = 10000;
constexpr int kUsageListLength = 20;
constexpr std::size_t kMaxFeedbackCodePoints = 50;

// A refusal raised while reading a request; the handler turns it into the reply.
struct Refusal {
    int status;
    int code;
    std::string msg;
};

ServiceResponse reply(int code, const std::string &msg, int status = 200) {
    ServiceResponse r;
    r.status = status;
    r.json = {{"code", code}, {"msg", msg}};
    return r;
}

bool isFormType(const std::string &contentType) {
    std::string base = contentType.substr(0, contentType.find(';'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char &c : base)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base == "application/x-www-form-urlencoded";
}

// The fields of a form POST, exactly those named: a missing, extra or repeated one is refused.
std::map<std::string, std::string> formFields(const ServiceRequest &request,
                                              const std::set<std::string> &names) {
    if (!isFormType(request.contentType))
        throw Refusal{400, 400, "请求格式错误：需要表单编码的内容"};
    FormList fields;
    try {
        fields = decodeFormBody(request.body);
    } catch (const FormError &) {
        throw Refusal{400, 400, "请求格式错误：表单编码无效"};
    }
    std::map<std::string, std::string> result;
    for (auto &[name, value] : fields) {
        if (!names.count(name))
            throw Refusal{400, 400, "请求格式错误：多余的字段"};
        result.emplace(name, std::move(value));
    }
    if (result.size() != names.size())
        throw Refusal{400, 400, "请求格式错误：缺少字段"};
    return result;
}

bool isPhone(const std::string &phone) {
    return phone.size() == 11 && phone[0] == '1' &&
           phone.find_first_not_of("0123456789") == std::string::npos;
}

bool isValidUsername(const std::string &name) {
    const std::u32string text = utf8ToU32(name);
    if (text.empty() || text.size() > 20)
        return false;
    for (const char32_t c : text) {
        if (c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
            c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF)
            return false;
    }
    return true;
}

// 6 to 15 ASCII letters, digits or !@#$._: (bytes, so a UTF-8 character never passes).
bool isValidPassword(const std::string &password) {
    if (password.size() < 6 || password.size() > 15)
        return false;
    return std::all_of(password.begin(), password.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("!@#$._:").find(c) != std::string_view::npos;
    });
}

bool parseOption(const std::string &value, bool &out) {
    if (value == "true" || value == "True") {
        out = true;
        return true;
    }
    if (value == "False" || value == "false") {
        out = false;
        return true;
    }
    return false;
}

// Only blanks (ASCII white space, U+3000, U+FEFF); stops at the first other character.
bool isBlankText(const std::string &text) {
    static const std::string ideographicSpace = "\xE3\x80\x80", bom = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (text.compare(i, 3, ideographicSpace) == 0 || text.compare(i, 3, bom) == 0) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// "YYYY-MM-DD HH:MM": the window drops the last six characters (" HH:MM") and shows the date.
std::string expiryText(std::int64_t seconds) {
    return localTimeText(seconds).substr(0, 16);
}

const char *kNotice = "欢迎使用墨序AI伪原创。当前连接的是本地演示服务，转换与检测结果仅供体验。";

} // namespace

ServiceLogic::ServiceLogic(const ServiceOptions &options, const std::string &databaseFile)
    : m_options(options), m_store(databaseFile) {
    m_dummyHash = hashPassword(randomHex(8), m_options.passwordIterations);
    if (m_options.smsLogFile.empty())
        m_options.smsLogFile = m_options.stateDir + "/sms.log";
}

void ServiceLogic::setClock(std::function<std::int64_t()> clock) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
}

std::int64_t ServiceLogic::now() const {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_clock)
            return m_clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

DemoAccount ServiceLogic::ensureDemoAccount(bool resetPassword) {
    DemoAccount demo{"demo", "13800000000", "", false};
    if (m_store.findByName(demo.username)) {
        if (resetPassword) {
            demo.password = randomPassword(10);
            demo.created = m_store.setPasswordHash(demo.username,
                                                   hashPassword(demo.password, m_options.passwordIterations));
        }
        if (!demo.created)
            demo.password.clear();
        return demo;
    }
    demo.password = randomPassword(10);
    Account a;
    a.username = demo.username;
    a.phone = demo.phone;
    a.passwordHash = hashPassword(demo.password, m_options.passwordIterations);
    a.level = "VIP会员";
    a.state = "正常";
    a.expires = now() + 365LL * 24 * 3600;
    a.points = 100;
    demo.created = m_store.createAccount(a);
    if (!demo.created)
        demo.password.clear();
    return demo;
}

std::optional<std::int64_t> ServiceLogic::sessionUser(const std::string &token) {
    if (token.empty())
        return std::nullopt;
    const std::int64_t t = now();
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return std::nullopt;
    if (t - it->second.lastSeen > kSessionIdleSeconds) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->second.lastSeen = t;
    return it->second.userId;
}

std::string ServiceLogic::newSession(std::int64_t userId) {
    const std::string token = randomHex(32);
    const std::int64_t t = now();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_sessions.size() >= kMaxSessions) {
        for (auto it = m_sessions.begin(); it != m_sessions.end();)
            it = t - it->second.lastSeen > kSessionIdleSeconds ? m_sessions.erase(it) : std::next(it);
        if (m_sessions.size() >= kMaxSessions) {
            auto oldest = m_sessions.begin();
            for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
                if (it->second.lastSeen < oldest->second.lastSeen)
                    oldest = it;
            m_sessions.erase(oldest);
        }
    }
    m_sessions[token] = Session{userId, t, 0};
    return token;
}

void ServiceLogic::writeSmsLog(const std::string &line) {
    std::lock_guard<std::mutex> guard(m_smsLogLock);
    std::cout << line << std::endl;
    std::ofstream log(m_options.smsLogFile, std::ios::app);
    if (log)
        log << line << '\n';
}

void ServiceLogic::logRequest(const std::string &path, const std::string &text) {
    if (m_options.requestLogFile.empty())
        return;
    const std::string line = replyJsonText(nlohmann::ordered_json{{"path", path}, {"text", text}});
    std::lock_guard<std::mutex> guard(m_requestLogLock);
    std::ofstream log(m_options.requestLogFile, std::ios::app);
    if (log)
        log << line << '\n';
}

ServiceResponse ServiceLogic::handle(const ServiceRequest &request) {
    const std::string &path = request.path;
    static const std::set<std::string> postPaths{
        "/guiapi/gui_sms",    "/guiapi/gui_register", "/login",           "/guiapi/uselist", "/guiapi/liuyan",
        "/function/yjwycapi", "/function/ycdjcapi",   "/function/ycdjckc"};
    try {
        if (path == "/guiapi/gui_update") {
            if (request.method != "GET")
                return reply(400, "请求方法错误", 405);
            return update(request);
        }
        if (!postPaths.count(path))
            return reply(404, "接口不存在", 404);
        if (request.method != "POST")
            return reply(400, "请求方法错误", 405);
        if (path == "/guiapi/gui_sms")
            return sms(request);
        if (path == "/guiapi/gui_register")
            return registerAccount(request);
        if (path == "/login")
            return login(request);
        const std::optional<std::int64_t> user = sessionUser(request.sessionToken);
        if (path == "/function/yjwycapi")
            return convert(request, user);
        if (!user)
            return reply(401, "请先登录", 401);
        if (path == "/guiapi/uselist")
            return uselist(*user);
        if (path == "/guiapi/liuyan")
            return liuyan(request, *user);
        if (path == "/function/ycdjcapi")
            return detectPiece(request, request.sessionToken);
        return endDetection(request.sessionToken, *user, request.client);
    } catch (const Refusal &refusal) {
        if (path == "/login") {
            ServiceResponse r;
            r.status = refusal.status;
            r.json = {{"validation", false}, {"msg", refusal.msg}};
            return r;
        }
        return reply(refusal.code, refusal.msg, refusal.status);
    }
}

ServiceResponse ServiceLogic::update(const ServiceRequest &) {
    ServiceResponse r;
    const std::string info = m_options.updateInfo.empty()
                                 ? "墨序AI伪原创 v" + m_options.version + " 已发布，是否前往官网下载？"
                                 : m_options.updateInfo;
    r.json = {{"banben", std::stod(m_options.version)}, {"info", info}, {"state", m_options.forcedUpdate}};
    return r;
}

ServiceResponse ServiceLogic::sms(const ServiceRequest &request) {
    const auto fields = formFields(request, {"phone"});
    const std::string &phone = fields.at("phone");
    if (!isPhone(phone))
        return reply(400, "手机号格式不正确");
    if (m_store.findByPhone(phone))
        return reply(400, "该手机号已注册");
    const std::string code = randomDigits(4);
    const std::int64_t t = now();
    if (m_store.storeSmsCode(phone, code, t, kSmsIntervalSeconds) == SmsRequest::TooSoon)
        return reply(400, "验证码发送过于频繁，请60秒后再试");
    writeSmsLog(localTimeText(t) + " 短信验证码 " + code + " 发往 " + phone + "（5分钟内有效）");
    ServiceResponse r = reply(200, "验证码已发送");
    r.json["smscode"] = code;
    return r;
}

ServiceResponse ServiceLogic::registerAccount(const ServiceRequest &request) {
    const auto fields = formFields(request, {"username", "password", "phone"});
    const std::string &username = fields.at("username");
    const std::string &password = fields.at("password");
    const std::string &phone = fields.at("phone");
    if (!isValidUsername(username))
        return reply(400, "用户名须为1到20个字符，且不能含空白");
    if (!isValidPassword(password))
        return reply(400, "密码须为6到15位字母、数字或 !@#$._:");
    if (!isPhone(phone))
        return reply(400, "手机号格式不正确");
    const std::optional<std::int64_t> sentAt = m_store.smsSentAt(phone);
    const std::int64_t t = now();
    if (!sentAt)
        return reply(400, "请先获取短信验证码");
    if (t - *sentAt > kSmsValidSeconds || t < *sentAt)
        return reply(400, "验证码已过期，请重新获取");
    Account a;
    a.username = username;
    a.phone = phone;
    a.passwordHash = hashPassword(password, m_options.passwordIterations);
    a.level = "普通用户";
    a.state = "正常";
    a.expires = t; // not a member: conversions spend points
    a.points = 20;
    if (!m_store.createAccount(a))
        return reply(400, "用户名或手机号已被注册");
    m_store.forgetSmsCode(phone);
    return reply(200, "注册成功，请登录");
}

ServiceResponse ServiceLogic::login(const ServiceRequest &request) {
    const auto fields = formFields(request, {"username", "password"});
    const std::string &name = fields.at("username");
    std::optional<Account> account = m_store.findByName(name);
    if (!account && isPhone(name))
        account = m_store.findByPhone(name);
    const bool matches = verifyPassword(fields.at("password"), account ? account->passwordHash : m_dummyHash);
    ServiceResponse r;
    if (!account || !matches) {
        r.json = {{"validation", false}, {"msg", "用户名或密码错误"}};
        return r;
    }
    if (account->state != "正常") {
        r.json = {{"validation", false}, {"msg", "账号已被停用"}};
        return r;
    }
    const std::string token = newSession(account->id);
    r.setCookie = std::string(kSessionCookie) + "=" + token + "; Path=/; Secure; HttpOnly; SameSite=Strict";
    r.json = {{"validation", true}, {"msg", "登录成功"}};
    return r;
}

ServiceResponse ServiceLogic::uselist(std::int64_t userId) {
    const std::optional<Account> account = m_store.findById(userId);
    if (!account)
        return reply(401, "请先登录", 401);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const UsageRecord &u : m_store.recentUsage(userId, kUsageListLength))
        list.push_back({{"event", u.event}, {"state", u.state}, {"usetime", u.usetime}, {"type", u.type}});
    ServiceResponse r;
    r.json = {{"code", 200},
              {"msg", "获取成功"},
              {"username", account->username},
              {"uservip", account->level},
              {"userstate", account->state},
              {"usertime", expiryText(account->expires)},
              {"userjf", std::to_string(account->points)},
              {"userlist", list},
              {"tongzhi", kNotice}};
    return r;
}

ServiceResponse ServiceLogic::liuyan(const ServiceRequest &request, std::int64_t userId) {
    const auto fields = formFields(request, {"liuyan"});
    const std::string &message = fields.at("liuyan");
    if (isBlankText(message))
        return reply(400, "留言内容不能为空");
    if (utf8Length(message) > kMaxFeedbackCodePoints)
        return reply(400, "留言不能超过50个字");
    m_store.addFeedback(userId, message, now());
    return reply(200, "留言成功，感谢您的反馈");
}

ServiceResponse ServiceLogic::convert(const ServiceRequest &request, std::optional<std::int64_t> userId) {
    const auto fields =
        formFields(request, {"dict_data", "option_data2", "option_data5", "option_data6", "type_msg"});
    nlohmann::ordered_json map;
    try {
        map = readMappingLiteralUtf8(fields.at("dict_data"));
    } catch (const MappingLiteralError &) {
        return reply(400, "请求数据格式错误：dict_data 不是有效的字典", 400);
    }
    const auto text = [&](const char *key) -> const std::string * {
        const auto it = map.find(key);
        return it != map.end() && it->is_string() ? it->get_ptr<const std::string *>() : nullptr;
    };
    const std::string *title = text("title"), *aitd = text("aitd"), *content = text("content");
    if (!title || !aitd || !content)
        return reply(400, "请求数据格式错误：缺少 title、aitd 或 content", 400);
    static const std::map<std::string, int> channels{
        {"Ai1", 1}, {"Ai2", 2}, {"Ai3", 3}, {"Ai4", 4}, {"Ai5", 5}};
    const auto channel = channels.find(*aitd);
    if (channel == channels.end())
        return reply(400, "不支持的转换通道", 400);
    RewriteOptions options;
    options.channel = channel->second;
    if (!parseOption(fields.at("option_data2"), options.layout) ||
        !parseOption(fields.at("option_data5"), options.keepImages) ||
        !parseOption(fields.at("option_data6"), options.removeTags))
        return reply(400, "请求数据格式错误：选项只能是 true 或 False", 400);
    const std::string &mode = fields.at("type_msg");
    if (mode.empty() || utf8Length(mode) > 50)
        return reply(400, "请求数据格式错误：type_msg 无效", 400);
    if (isBlankText(*content))
        return reply(405, "文章内容不能为空");
    if (utf8Length(*content) > kMaxArticleCodePoints)
        return reply(405, "文章超过5000字，请分段转换");

    const std::int64_t t = now();
    const UsageRecord record{"伪原创转换（" + *aitd + "）", "成功", localTimeText(t), mode};
    const Charge charge =
        m_store.chargeConversion(userId, request.client, m_options.guestDailyQuota, t, record);
    if (charge == Charge::Exhausted)
        return reply(406, userId ? "积分不足，请充值后再转换" : "今日免费转换次数已用完，请登录后继续使用");
    ServiceResponse r = reply(200, charge == Charge::Guest ? "转换成功（游客模式）" : "转换成功");
    logRequest(request.path, *content);
    std::string rewrite = rewriteArticle(*content, options);
    m_rewrites.remember(*content, rewrite);
    r.json["data"] = {{"y_content", *content}, {"n_content", std::move(rewrite)}};
    return r;
}

ServiceResponse ServiceLogic::detectPiece(const ServiceRequest &request, const std::string &token) {
    const auto fields = formFields(request, {"data", "id"});
    const std::string &piece = fields.at("data");
    const std::string &id = fields.at("id");
    if (id.empty() || id.size() > 7 || id.find_first_not_of("0123456789") != std::string::npos)
        return reply(400, "请求格式错误：id 须为非负整数", 400);
    if (utf8Length(piece) > kMaxArticleCodePoints)
        return reply(405, "检测段落超过5000字");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_sessions.find(token);
        if (it != m_sessions.end())
            ++it->second.pendingPieces;
    }
    logRequest(request.path, piece);
    ServiceResponse r = reply(200, "检测完成");
    r.json["ycl"] = m_rewrites.rating(piece);
    r.json["id"] = std::stol(id);
    r.json["keyword"] = piece;
    return r;
}

ServiceResponse ServiceLogic::endDetection(const std::string &token, std::int64_t userId,
                                           const std::string &client) {
    int pieces = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto it = m_sessions.find(token);
        if (it != m_sessions.end())
            std::swap(pieces, it->second.pendingPieces);
    }
    if (pieces > 0)
        m_store.addUsage(
            userId, client,
            {"原创检测（" + std::to_string(pieces) + "段）", "完成", localTimeText(now()), "PC客户端"});
    return reply(200, "检测结束");
}
