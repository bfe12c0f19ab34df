#pragma once
// Random tokens and salted password hashes for the stand-in's accounts.
#include <string>

// n random bytes from OpenSSL's generator, as lowercase hex (2n characters).
std::string randomHex(std::size_t bytes);
// A text of `length` random decimal digits.
std::string randomDigits(std::size_t length);
// A password a person can type: letters and digits, no look-alikes.
std::string randomPassword(std::size_t length);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
std::string hashPassword(const std::string &password, int iterations);
// Recomputes with the stored salt and rounds; compares in constant time.
bool verifyPassword(const std::string &password, const std::string &stored);
// Compares in time that depends only on the lengths.
bool constantTimeEquals(const std::string &a, const std::string &b);
