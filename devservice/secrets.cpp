#include "secrets.h"

#include <Poco/DigestEngine.h>
#include <Poco/HMACEngine.h>
#include <Poco/PBKDF2Engine.h>
#include <Poco/SHA2Engine.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace {

// HMACEngine wants the block and digest sizes as constants of the engine type.
class Sha256Engine : public Poco::SHA2Engine {
public:
    enum { BLOCK_SIZE = 64, DIGEST_SIZE = 32 };
    Sha256Engine() : Poco::SHA2Engine(Poco::SHA2Engine::SHA_256) {}
};

using Pbkdf2Sha256 = Poco::PBKDF2Engine<Poco::HMACEngine<Sha256Engine>>;

std::vector<unsigned char> randomBytes(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    if (n && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("no random bytes from OpenSSL");
    return bytes;
}

// Uniform choice from `alphabet` by rejecting bytes past the last whole multiple.
std::string randomFrom(const std::string &alphabet, std::size_t length) {
    std::string out;
    const unsigned limit = 256 - 256 % alphabet.size();
    while (out.size() < length) {
        for (const unsigned char b : randomBytes(length * 2)) {
            if (b < limit && out.size() < length)
                out += alphabet[b % alphabet.size()];
        }
    }
    return out;
}

std::string derive(const std::string &password, const std::string &salt, int iterations) {
    Pbkdf2Sha256 engine(salt, static_cast<unsigned>(iterations), 32);
    engine.update(password);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

} // namespace

std::string randomHex(std::size_t bytes) {
    const auto raw = randomBytes(bytes);
    return Poco::DigestEngine::digestToHex(Poco::DigestEngine::Digest(raw.begin(), raw.end()));
}

std::string randomDigits(std::size_t length) {
    return randomFrom("0123456789", length);
}

std::string randomPassword(std::size_t length) {
    return randomFrom("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789", length);
}

bool constantTimeEquals(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string hashPassword(const std::string &password, int iterations) {
    const std::string salt = randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + salt + "$" +
           derive(password, salt, iterations);
}

bool verifyPassword(const std::string &password, const std::string &stored) {
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t a = stored.find('$', prefix.size());
    const std::size_t b = a == std::string::npos ? a : stored.find('$', a + 1);
    if (b == std::string::npos)
        return false;
    const std::string rounds = stored.substr(prefix.size(), a - prefix.size());
    if (rounds.empty() || rounds.size() > 7 || rounds.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int iterations = std::stoi(rounds);
    if (iterations < 1)
        return false;
    return constantTimeEquals(derive(password, stored.substr(a + 1, b - a - 1), iterations),
                              stored.substr(b + 1));
}
