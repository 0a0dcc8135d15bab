// list_projects, create_project, update_project and delete_project on a real file.

#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

class ProjectsTest : public CommandTest {
protected:
    // Wrap the project commands so each test passes only the input record.
    Answer create(json input) { return call("create_project", {{"input", std::move(input)}}); }
    Answer update(json input) { return call("update_project", {{"input", std::move(input)}}); }
    // Collects the names from list_projects in reply order, so list tests compare whole ordered
    // vectors.
    std::vector<std::string> names(json args = json::object()) {
        std::vector<std::string> out;
        for (const auto& project : call("list_projects", std::move(args)).value()) {
            out.push_back(project["name"]);
        }
        return out;
    }
};

TEST_F(ProjectsTest, CreateRepliesTheStoredProject) {
    // Surrounding spaces are kept: the name is stored untrimmed.
    auto created = create({{"name", "  Ish  "}, {"color", "#6366f1"}});
    ASSERT_TRUE(created.ok()) << created.text;
    auto project = created.value();
    EXPECT_EQ(project["name"], "  Ish  ");
    EXPECT_EQ(project["color"], "#6366f1");
    EXPECT_EQ(project["isArchived"], false);
    EXPECT_EQ(project["hourlyRate"], nullptr);
    EXPECT_EQ(project["currency"], nullptr);
    EXPECT_EQ(project["createdAt"], project["updatedAt"]);
    const std::string created_at = project["createdAt"];
    // 20 characters is YYYY-MM-DDTHH:MM:SSZ: whole seconds with no fraction.
    EXPECT_EQ(created_at.size(), 20u) << created_at;  // no fraction
    EXPECT_TRUE(created_at.ends_with("Z"));

    // A zero rate and an empty currency are stored as given, not read as absent, and uppercase hex
    // is accepted.
    auto priced =
        create({{"name", "Narx"}, {"color", "#ABCDEF"}, {"hourlyRate", 0}, {"currency", ""}});
    ASSERT_TRUE(priced.ok()) << priced.text;
    EXPECT_EQ(priced.value()["hourlyRate"], 0);
    EXPECT_EQ(priced.value()["currency"], "");
}

TEST_F(ProjectsTest, CreateValidatesNameColourAndRate) {
    struct Case {
        std::string name;
        std::string color;
        std::optional<std::int64_t> rate;
        const char* error;  // null: accepted
    };
    // Name length counts characters, not bytes: "ш" is two UTF-8 bytes, so 80 of them (160 bytes)
    // pass and 81 fail. A name made only of spaces passes. Colour length counts bytes: "#12345é"
    // is 8 bytes and fails on length, while "#1234é" is 7 bytes and fails on its characters.
    const Case kCases[] = {
        {"", "#000000", {}, "Loyiha nomi 1..80 ta belgi"},
        {repeat("ш", 81), "#000000", {}, "Loyiha nomi 1..80 ta belgi"},
        {repeat("ш", 80), "#000000", {}, nullptr},
        {"   ", "#000000", {}, nullptr},
        {"a", "#6366F", {}, "Rang HEX formatida bo'lsin (#RRGGBB)"},
        {"b", "6366F1A", {}, "Rang HEX formatida bo'lsin (#RRGGBB)"},
        {"c", "#12345\xC3\xA9", {}, "Rang HEX formatida bo'lsin (#RRGGBB)"},  // 8 bytes
        {"d", "#6366G1", {}, "Rang faqat hex belgilar"},
        {"e", "#1234\xC3\xA9", {}, "Rang faqat hex belgilar"},  // 7 bytes
        {"f", "#000000", -1, "Tarif manfiy bo'lmasin"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name + " " + c.color);
        json input = {{"name", c.name}, {"color", c.color}};
        if (c.rate) input["hourlyRate"] = *c.rate;
        auto answer = create(input);
        if (c.error) {
            EXPECT_EQ(answer.error(), std::string("VALIDATION: Validatsiya xatosi: ") + c.error);
        } else {
            EXPECT_TRUE(answer.ok()) << answer.text;
        }
    }
    // Only the two accepted cases stored a row.
    EXPECT_EQ(count("projects"), 2);
    // Several failures: the message of one of the failed fields.
    auto several = create({{"name", ""}, {"color", "red"}}).error();
    // Either field's message may come back, so both are accepted.
    EXPECT_TRUE(several == "VALIDATION: Validatsiya xatosi: Loyiha nomi 1..80 ta belgi" ||
                several == "VALIDATION: Validatsiya xatosi: Rang HEX formatida bo'lsin (#RRGGBB)")
        << several;
}

// Names compare byte for byte: different case or a trailing space makes a different name.
TEST_F(ProjectsTest, NamesAreUniqueByteForByte) {
    create_project("Work");
    EXPECT_EQ(create({{"name", "Work"}, {"color", "#000000"}}).error(),
              "CONFLICT: Ziddiyat: Bu nomli loyiha allaqachon mavjud");
    // Validation comes before the clash check: the duplicate name with a bad colour gets the
    // colour message.
    EXPECT_EQ(create({{"name", "Work"}, {"color", "#00000G"}}).error(),
              "VALIDATION: Validatsiya xatosi: Rang faqat hex belgilar");
    EXPECT_TRUE(create({{"name", "work"}, {"color", "#000000"}}).ok());
    EXPECT_TRUE(create({{"name", "Work "}, {"color", "#000000"}}).ok());
    EXPECT_EQ(count("projects"), 3);
}

// Two creates of one name are sent without waiting between them, and exactly one may succeed.
TEST_F(ProjectsTest, OverlappingCreatesOfOneNameStoreOne) {
    for (int round = 0; round < 8; ++round) {
        const std::string name = "Bir " + std::to_string(round);
        const json args = {{"input", {{"name", name}, {"color", "#000000"}}}};
        auto first = send("create_project", args);
        auto second = send("create_project", args);
        int ok = 0;
        for (auto answer : {first.get(), second.get()}) {
            if (answer.ok()) {
                ++ok;
            } else {
                // The name check or, for a true race, the UNIQUE constraint.
                EXPECT_TRUE(answer.error() ==
                                "CONFLICT: Ziddiyat: Bu nomli loyiha allaqachon mavjud" ||
                            answer.error() == "DATABASE: Database xatosi")
                    << answer.text;
            }
        }
        EXPECT_EQ(ok, 1);
        // Checked in the table as well, not only by counting the replies.
        EXPECT_EQ(scalar("SELECT count(*) FROM projects WHERE name = '" + name + "'"), "1");
    }
}

TEST_F(ProjectsTest, ListLeavesArchivedOutUnlessAsked) {
    auto old = create_project("Eski");
    create_project("Yangi");
    // Eski is made older, and the list then puts it after Yangi.
    exec("UPDATE projects SET created_at = '2020-01-01 00:00:00' WHERE name = 'Eski'");
    ASSERT_TRUE(update({{"id", old["id"]}, {"isArchived", true}}).ok());
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(), Names{"Yangi"});
    // Null and false behave like leaving the key out.
    EXPECT_EQ(names({{"includeArchived", nullptr}}), Names{"Yangi"});
    EXPECT_EQ(names({{"includeArchived", false}}), Names{"Yangi"});
    EXPECT_EQ(names({{"includeArchived", true}}), (Names{"Yangi", "Eski"}));
    ASSERT_TRUE(update({{"id", old["id"]}, {"isArchived", false}}).ok());
    EXPECT_EQ(names(), (Names{"Yangi", "Eski"}));
}

TEST_F(ProjectsTest, UpdateKeepsWhatIsNotSent) {
    auto project =
        create({{"name", "Ish"}, {"color", "#000000"}, {"hourlyRate", 5000}, {"currency", "USD"}})
            .value();
    const std::string id = project["id"];
    exec("UPDATE projects SET updated_at = '2020-01-01 00:00:00'");
    // A null hourlyRate keeps the stored rate, and the whole reply matches the created project
    // apart from updatedAt.
    auto same = update({{"id", id}, {"hourlyRate", nullptr}});
    ASSERT_TRUE(same.ok()) << same.text;
    auto expected = project;
    expected["updatedAt"] = same.value()["updatedAt"];
    EXPECT_EQ(same.value(), expected);
    EXPECT_NE(same.value()["updatedAt"], "2020-01-01T00:00:00Z");

    // No rule for colour or rate here: they are stored as sent.
    auto changed = update({{"id", id}, {"color", "red"}, {"hourlyRate", -5}, {"name", "Ish 2"}});
    ASSERT_TRUE(changed.ok()) << changed.text;
    EXPECT_EQ(changed.value()["color"], "red");
    EXPECT_EQ(changed.value()["hourlyRate"], -5);
    EXPECT_EQ(changed.value()["currency"], "USD");
    EXPECT_TRUE(update({{"id", id}, {"name", "Ish 2"}}).ok());  // its own name is no clash
}

TEST_F(ProjectsTest, UpdateFailures) {
    create_project("Bor");
    auto other = create_project("Boshqa");
    // A rename onto another project's name gets the database error, not the CONFLICT reply that
    // create gives.
    EXPECT_EQ(update({{"id", other["id"]}, {"name", "Bor"}}).error(), "DATABASE: Database xatosi");
    // Validation runs before the lookup, and update's name failure carries the generic message,
    // not create's name text.
    EXPECT_EQ(update({{"id", "nope"}, {"name", repeat("x", 81)}}).error(),
              "VALIDATION: Validatsiya xatosi: noto'g'ri ma'lumot");
    EXPECT_EQ(update({{"id", other["id"]}, {"name", ""}}).error(),
              "VALIDATION: Validatsiya xatosi: noto'g'ri ma'lumot");
    // A valid change to a missing id answers NOT_FOUND.
    EXPECT_EQ(update({{"id", "nope"}, {"name", "Yaxshi"}}).error(),
              "NOT_FOUND: Topilmadi: Loyiha topilmadi");
}

TEST_F(ProjectsTest, DeleteKeepsTheEntriesWithoutAProject) {
    auto project = create_project("O'chadi");
    auto entry = start({{"projectId", project["id"]}});
    EXPECT_EQ(entry["projectId"], project["id"]);
    // A successful delete answers JSON null, and a second delete of the same id is NOT_FOUND.
    EXPECT_EQ(call("delete_project", {{"id", project["id"]}}).text, "null");
    EXPECT_EQ(call("delete_project", {{"id", project["id"]}}).error(),
              "NOT_FOUND: Topilmadi: Loyiha topilmadi");
    auto running = call("get_running_entry").value();
    EXPECT_EQ(running["id"], entry["id"]);
    // The running entry survives, with its projectId cleared.
    EXPECT_EQ(running["projectId"], nullptr);
}

}  // namespace
}  // namespace kelvodrim::commands::testing
