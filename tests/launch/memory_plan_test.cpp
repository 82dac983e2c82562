/*
 * Checks how the heap limits of a launch are derived and which limits are refused. The first table
 * runs effective_memory over combinations of global settings, instance overrides and machine
 * sizes, with plan_for turning each row into the objects it takes. The second table tests the
 * bounds of check_memory_plan on plans written by hand, so a plan can be refused there that the
 * first function would not produce. The last test reads the real machine's memory. All sizes are
 * in MiB.
 */
#include "launch/memory_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace pellix::launch {
namespace {

// The rows fill this by position, so reordering the fields would silently swap values of the same
// type, such as the two setting limits.
struct Request {
    std::string mode;
    std::uint32_t setting_max;
    std::uint32_t setting_min;
    std::optional<std::string> instance_mode;
    std::optional<std::uint32_t> instance_max;
    std::optional<std::uint32_t> instance_min;
    std::string loader;
    std::string provider;
};

// An absent override stays absent in the instance, which is different from an override equal to
// the global value: an instance maximum alone already switches automatic sizing off.
MemoryPlan plan_for(const Request& setup, std::optional<std::uint64_t> physical) {
    core::Settings settings;
    settings.memory_mode = setup.mode;
    settings.max_memory = setup.setting_max;
    settings.min_memory = setup.setting_min;
    core::Instance instance;
    instance.loader = setup.loader;
    instance.provider = setup.provider;
    instance.overrides.memory_mode = setup.instance_mode;
    instance.overrides.max_memory = setup.instance_max;
    instance.overrides.min_memory = setup.instance_min;
    // The size goes in as a flag and a number. The 0 used for an unknown size comes with a false
    // flag, so it is not taken for a machine without memory.
    return effective_memory(settings, instance, physical.has_value(), physical.value_or(0));
}

// Automatic mode ignores the requested maximum. Plain vanilla gets 4096, while another loader or
// provider gets half the machine up to 8192: 12000 gives 6000, and 32768 would give 16384 but is
// capped. An unknown size gives 4096 for both.
TEST(EffectiveMemory, SizesTheHeapFromModeRequestAndMachine) {
    struct Case {
        const char* name;
        Request request;
        std::optional<std::uint64_t> physical;
        MemoryPlan expected;
    };
    // In manual mode 512 is left for the rest of the machine, so 16384 requested on 8192 becomes
    // 7680. The minimum stays at least 128 and at least 128 below the maximum, so 4000 under 4096
    // becomes 3968. The plan's last value is true only when a manual maximum was changed, not for
    // a changed minimum or an automatic size.
    const std::optional<std::string> none_mode;
    const std::optional<std::uint32_t> none;
    // mode, setting max, setting min, instance mode, instance max, instance min, loader, provider
    const std::array cases{
        Case{"auto vanilla 16 GiB",
             {"auto", 4096, 512, none_mode, none, none, "vanilla", "vanilla"},
             16384,
             {512, 4096, false}},
        Case{"auto fabric 16 GiB",
             {"auto", 4096, 512, none_mode, none, none, "fabric", "vanilla"},
             16384,
             {512, 8192, false}},
        Case{"auto fabric 12000 MiB: half",
             {"auto", 4096, 512, none_mode, none, none, "fabric", "vanilla"},
             12000,
             {512, 6000, false}},
        Case{"auto fabric 8 GiB",
             {"auto", 4096, 512, none_mode, none, none, "fabric", "vanilla"},
             8192,
             {512, 4096, false}},
        Case{"auto vanilla loader, other provider",
             {"auto", 4096, 512, none_mode, none, none, "vanilla", "modrinth"},
             32768,
             {512, 8192, false}},
        Case{"auto unknown size, vanilla",
             {"auto", 4096, 512, none_mode, none, none, "vanilla", "vanilla"},
             std::nullopt,
             {512, 4096, false}},
        Case{"auto unknown size, forge",
             {"auto", 4096, 512, none_mode, none, none, "forge", "curseforge"},
             std::nullopt,
             {512, 4096, false}},
        Case{"auto 600 MiB machine",
             {"auto", 4096, 512, none_mode, none, none, "vanilla", "vanilla"},
             600,
             {128, 256, false}},
        Case{"mode text is exact",
             {"Auto", 3000, 512, none_mode, none, none, "vanilla", "vanilla"},
             16384,
             {512, 3000, false}},
        Case{"manual above the machine",
             {"manual", 16384, 512, none_mode, none, none, "vanilla", "vanilla"},
             8192,
             {512, 7680, true}},
        Case{"manual below the floor",
             {"manual", 100, 512, none_mode, none, none, "vanilla", "vanilla"},
             8192,
             {128, 256, true}},
        Case{"manual, size unknown",
             {"manual", 3000, 512, none_mode, none, none, "vanilla", "vanilla"},
             std::nullopt,
             {512, 3000, false}},
        Case{"instance max alone forces manual",
             {"auto", 4096, 512, none_mode, 2048, none, "vanilla", "vanilla"},
             16384,
             {512, 2048, false}},
        Case{"instance mode with the setting max",
             {"auto", 6000, 512, "manual", none, none, "fabric", "vanilla"},
             16384,
             {512, 6000, false}},
        Case{"instance auto mode",
             {"manual", 4096, 512, "auto", 1000, none, "vanilla", "vanilla"},
             16384,
             {512, 4096, false}},
        Case{"minimum kept below the maximum",
             {"manual", 4096, 4000, none_mode, none, none, "vanilla", "vanilla"},
             16384,
             {3968, 4096, false}},
        Case{"minimum floor",
             {"manual", 4096, 64, none_mode, none, none, "vanilla", "vanilla"},
             16384,
             {128, 4096, false}},
        Case{"instance minimum",
             {"manual", 4096, 512, none_mode, none, 1024, "vanilla", "vanilla"},
             16384,
             {1024, 4096, false}},
        Case{"tiny maximum keeps a 128 minimum",
             {"manual", 256, 512, none_mode, none, none, "vanilla", "vanilla"},
             16384,
             {128, 256, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plan_for(c.request, c.physical), c.expected) << c.name;
}

// The bounds are tested from both sides. A maximum equal to the machine's 4096 passes and fails at
// 4095, and 1'048'576 passes where one more fails. Equal limits of 512 are refused because the
// minimum must be strictly lower, and so is a minimum of 127.
TEST(CheckMemoryPlan, RefusesPlansThatCannotRun) {
    struct Case {
        MemoryPlan plan;
        std::optional<std::uint64_t> physical;
        bool ok;
    };
    // Without a known machine size that comparison is skipped, but the fixed bounds still apply.
    const std::array cases{
        Case{{512, 4096, false}, 16384, true},
        Case{{512, 4096, false}, std::nullopt, true},
        Case{{512, 4096, false}, 4096, true},
        Case{{512, 4096, false}, 4095, false},
        Case{{127, 4096, false}, std::nullopt, false},
        Case{{512, 512, false}, std::nullopt, false},
        Case{{512, 1'048'576, false}, std::nullopt, true},
        Case{{512, 1'048'577, false}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        const auto result = check_memory_plan(c.plan, c.physical);
        EXPECT_EQ(result.has_value(), c.ok) << c.plan.min_heap_mb << "/" << c.plan.max_heap_mb;
        // All refusals share one code and message, so the error does not say which bound was
        // broken. The limits printed by the check above identify the row.
        if (!result) {
            EXPECT_EQ(result.error().code, "memory");
            EXPECT_EQ(result.error().message,
                      "RAM allocation must be positive, ordered and fit within physical memory");
        }
    }
}

TEST(PhysicalMemory, ReportsThisMachine) {
    const auto mb = physical_memory_mb();
    ASSERT_TRUE(mb.has_value());
    // The low bound holds on any machine able to run the tests, and it would catch a result given
    // in GiB, where 16 would fail.
    EXPECT_GT(*mb, 64u);
}

}  // namespace
}  // namespace pellix::launch
