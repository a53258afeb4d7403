#pragma once
// Device facts for the game: model, time zone, density, the persistent device identifier and the
// advertising identifier. Here the facts come from uname and the environment; the identifier is a UUID
// made once and kept in the keychain file. An identifier that is not the kept one is never handed out: what is
// signed with it (the secure values, the level statuses) would fail its check at the next start.

#include <string>

class KaString;

class Device {
public:
    // "iphone": the platform name the remote services know the game by. Made at start-up, never released.
    static KaString* const PLATFORM_NAME;

    // Autoreleased: the machine's hardware name (uname), e.g. x86_64.
    static KaString* getModel();
    // Autoreleased: the local zone offset in the RFC 822 form, e.g. +0100.
    static KaString* getTimeZone();
    // The screen scale times 64 (a phone-sized layout: there is no tablet here).
    static float getDensity();
    static bool isIPad();
    // The cached identifier (owned by the cache, not autoreleased). Null for the rest of the run when the
    // keychain cannot be read, a new identifier cannot be kept in it, or a signed record would be voided by making
    // one (said once in the log).
    static KaString* getUDID();
    // Why getUDID gives null; "" while it gives an identifier or has not been asked yet.
    static std::string identifierProblem();
    // Autoreleased; empty: this platform has no advertising identifier.
    static KaString* getIdentifierForAdvertising();
    // Autoreleased: the per-vendor identifier in UUID text form, derived from the machine id hashed with the
    // application identifier (the raw machine id never leaves this function); empty when the machine has none.
    static KaString* getIdentifierForVendor();
    // Autoreleased: the operating system's release text.
    static KaString* getSystemVersion();

    // The user's first preferred language as the environment gives it (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG), in the form "pt-BR"; "en" when unset, "C" or not a language tag.
    static std::string getPreferredLanguage();

    // Physical pixels per window point; the shell sets it when it opens its window.
    static void setScreenScale(float scale);

    // Forgets the cached identifier so the next getUDID reads the keychain again, as a new process would.
    static void forgetCachedIdentifier();

    // Whether the player's record holds values signed with the kept identifier: a damaged, missing or emptied
    // keychain is then left alone and the run goes without an identifier, since a new one would void the record.
    // Installed by the player data; none (as on a machine with no record) after the device's reset.
    using SignedRecordProbe = bool (*)();
    static void setSignedRecordProbe(SignedRecordProbe probe);
};

// Makes and keeps the device's UUID in the keychain.
class DeviceUUID {
public:
    // The keychain item that holds the identifier.
    static std::string itemName();
    // A new random (version 4) UUID in upper-case text form.
    static std::string createNewUUID();
    // The kept UUID; made and kept on first use. "" for the rest of the run when the keychain cannot be read,
    // or a new one cannot be kept (*problem then says why).
    static std::string getUUID(std::string* problem = nullptr);
    static void forgetCachedUUID();
};
