/*
 * Builds the notice shown when the database step of set-up fails: a headline, plus details made of
 * what went wrong, the file path, what to check, a closing line and the error's debug form.
 * words_for picks the wording by testing the error and the file system in a fixed order, and the
 * first match wins. A general text is the last resort.
 */
#include "setup_notice.hpp"

#include <sqlite3.h>

#include <string>
#include <system_error>

#include "commands/reply.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/store/migrate.hpp"

namespace kelvodrim {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileHeadline = "Ma'lumotlar faylini ochib bo'lmadi";
constexpr const char* kFolderHeadline = "Ma'lumotlar papkasini ochib bo'lmadi";

struct Words {
    const char* headline;
    const char* what;
    const char* check;
};

int sqlite_primary(const AppError& error) {
    const auto* sql = dynamic_cast<const db::SqlError*>(error.source());
    if (sql == nullptr || sql->kind() != db::SqlErrorKind::Sqlite) return 0;
    // Extended result codes carry the primary code in the low byte. A non-SQLite error gives 0,
    // which equals neither SQLITE_NOTADB nor SQLITE_CORRUPT.
    return sql->sqlite_code() & 0xff;
}

Words words_for(const AppError& error, const fs::path& data_dir, const fs::path& db_path) {
    // File-system queries that fail count as false, so the error falls through to the later cases.
    std::error_code ignored;
    // An Io error gets the folder-creation wording before any file-system test is made.
    if (error.kind() == ErrorKind::Io) {
        return {kFolderHeadline, "Ma'lumotlar papkasini yaratib bo'lmadi.",
                "Yo'ldagi har bir nom papka ekanini (fayl emasligini) va unda papka yaratish "
                "mumkinligini tekshiring."};
    }
    // A file standing where the folder should be is checked before the database file, since in
    // that case db_path cannot exist.
    if (fs::exists(data_dir, ignored) && !fs::is_directory(data_dir, ignored)) {
        return {kFolderHeadline, "Ma'lumotlar papkasi o'rnida fayl turibdi.",
                "Bu faylni boshqa joyga ko'chiring yoki nomini o'zgartiring: dastur papkani "
                "o'zi yaratadi."};
    }
    if (fs::is_directory(db_path, ignored)) {
        return {kFileHeadline, "db.sqlite fayl emas, papka.",
                "Bu papkani boshqa joyga ko'chiring yoki nomini o'zgartiring: dastur shu nomda "
                "yangi, bo'sh ma'lumotlar faylini yaratadi."};
    }
    // A foreign file is tested before the general Migration case, so it gets its own wording
    // rather than the version one.
    if (const auto* migrate = dynamic_cast<const db::MigrateError*>(error.source());
        migrate != nullptr && migrate->kind() == db::MigrateErrorKind::ForeignFile) {
        return {kFileHeadline,
                "Bu fayl boshqa dasturning ma'lumotlar fayli; dastur uni o'zgartirmadi.",
                "Faylni boshqa joyga ko'chiring: dastur shu nomda yangi, bo'sh ma'lumotlar "
                "faylini yaratadi."};
    }
    if (error.kind() == ErrorKind::Migration) {
        return {kFileHeadline,
                "Fayl dasturning boshqa versiyasida yozilgan yoki uning tuzilmasi o'zgartirilgan.",
                "Dasturning shu faylni yozgan versiyasini o'rnating yoki faylni zaxira nusxasi "
                "bilan almashtiring."};
    }
    if (const int primary = sqlite_primary(error);
        primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        return {kFileHeadline, "Bu fayl ma'lumotlar bazasi emas yoki shikastlangan.",
                "Faylni zaxira nusxasi bilan almashtiring yoki uni boshqa joyga ko'chiring: "
                "dastur shu nomda yangi, bo'sh ma'lumotlar faylini yaratadi."};
    }
    // DiskFull gets its own text; any other fault, from CannotWrite to DiskError, shares the
    // write-permission text.
    if (const auto fault = commands::file_fault(error); fault == FileFault::DiskFull) {
        return {kFileHeadline, "Diskda joy qolmadi.",
                "Diskda joy bo'shating, so'ng dasturni qayta ishga tushiring."};
    } else if (fault) {
        return {kFileHeadline, "Faylga yoki u turgan papkaga yozib bo'lmayapti.",
                "Fayl va papkaga yozish huquqingiz borligini va disk faqat o'qish uchun "
                "ulanmaganini tekshiring."};
    }
    return {kFileHeadline, "Faylni ochishda xato yuz berdi.",
            "db.sqlite oddiy fayl ekanini, u shu dasturning ma'lumotlar fayli ekanini va fayl "
            "hamda papkaga yozish mumkinligini tekshiring."};
}

}  // namespace

shell::SetupNotice database_setup_notice(const AppError& error, const fs::path& data_dir) {
    const fs::path db_path = data_dir / "db.sqlite";
    const Words words = words_for(error, data_dir, db_path);
    // The sections are separated by blank lines, and the debug form comes last, after the closing
    // line.
    std::string details = std::string(words.what) + "\n\nFayl: " + db_path.string() + "\n\n" +
                          words.check + "\n\nDastur yopiladi.\n\n" +
                          "Xato: " + format_app_error_debug(error);
    return {words.headline, std::move(details)};
}

}  // namespace kelvodrim
