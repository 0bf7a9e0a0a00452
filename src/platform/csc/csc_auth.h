#pragma once
// The challenge and response of the communication server. Each connection gets a fresh
// challenge of 32 random bytes, sent as 64 lower-case hexadecimal characters. The client
// answers with a request: the response (64 hexadecimal characters), the command character,
// the parameter-set digit and its name. The response is HMAC-SHA-256, keyed by the secret both
// sides share, over the challenge text, the command, the digit and the name, so a response
// neither reveals the secret nor fits another challenge, command, parameter set or name.
#include <string>

inline constexpr std::size_t kCscChallengeLength = 64;
inline constexpr std::size_t kCscResponseLength = 64;

// A fresh challenge; empty when the system has no random bytes to give.
std::string CscMakeChallenge();
// The response for a request; empty for an empty secret.
std::string CscResponse(const std::string& secret, const std::string& challenge, char command, char parSetDigit,
                        const std::string& clientName);
// Compares two responses in time independent of where they differ.
bool CscResponsesEqual(const std::string& a, const std::string& b);
