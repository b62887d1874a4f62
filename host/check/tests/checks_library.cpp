// SPDX-License-Identifier: MIT
// library: the plug-in as a shared object: its entry points, its module classes, creating and
// destroying a module of each, and closing and opening the library again.
#include "check/tests/check_catalogue.h"
#include "check/probes/elf_dynamic_symbols.h"
#include "check/tests/module_driver.h"

#include "qel_plugin.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>

#include <algorithm>
#include <vector>

namespace {

// More module classes than this is taken for a broken count, as the loader takes it.
constexpr std::int32_t most_module_classes = 1000;

// The library opened with dlopen alone, without the loader's checks, so that each entry point
// can be judged on its own.
class raw_library {
public:
    // Reports a library that will not open through the context, with the loader's own reason, so
    // the tests below need no check of the handle themselves.
    raw_library(qel_check_context& context, const std::string& path) : context_(context)
    {
        context.step("dlopen");
        // dlopen looks for a name without a slash in the system's library directories, not in the
        // working directory. So "plugin.so" becomes "./plugin.so", while "build/plugin.so" is
        // passed as it is.
        const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
        // RTLD_NOW resolves undefined functions at once, so a missing one shows up here and not in
        // the middle of a later call. RTLD_LOCAL keeps the plug-in's symbols from serving
        // libraries loaded after it.
        handle_ = ::dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            // dlerror may return null, and a std::string cannot be built from that, hence the
            // fallback text.
            const char* why = ::dlerror();
            context.fail(path + " cannot be loaded: " + (why != nullptr ? why : "unknown reason"));
        }
    }
    ~raw_library()
    {
        // The step is announced before dlclose so that a crash in a static destructor is put down
        // to the unloading. After an explicit close the handle is null and no step is announced.
        if (handle_ != nullptr)
            context_.step("unload (dlclose: the plug-in's static destructors)");
        close();
    }
    // A copy would hold the same handle and close it a second time.
    raw_library(const raw_library&) = delete;
    raw_library& operator=(const raw_library&) = delete;

    // Null when the library has no such symbol. Not to be used after close: the handle is null
    // then, which glibc takes as RTLD_DEFAULT, a search through the whole process.
    void* symbol(const char* name) const { return ::dlsym(handle_, name); }
    // dlclose's result; the handle is gone either way.
    int close()
    {
        // Without a handle this gives 0, the same as success. Clearing the handle below keeps the
        // destructor from closing again after an explicit close.
        const int result = handle_ != nullptr ? ::dlclose(handle_) : 0;
        handle_ = nullptr;
        return result;
    }

private:
    // Held by reference and used again in the destructor, so the context has to outlive the
    // library.
    qel_check_context& context_;
    void* handle_ = nullptr;
};

// Plain addresses into the loaded library that do not keep it open. They are good only as long as
// the raw_library they came from has not been closed.
struct entry_points {
    qel_get_num_modules_fn count = nullptr;
    qel_create_new_module_fn create = nullptr;
    qel_destroy_module_fn destroy = nullptr;
};

// Looks up all three before judging, so one failure names every missing symbol: without the first
// and the last it reads "get_num_modules, destroy_module". Callers use the pointers with no null
// test of their own.
entry_points require_entry_points(qel_check_context& context, const raw_library& library)
{
    entry_points found;
    found.count = reinterpret_cast<qel_get_num_modules_fn>(library.symbol("get_num_modules"));
    found.create = reinterpret_cast<qel_create_new_module_fn>(library.symbol("create_new_module"));
    found.destroy = reinterpret_cast<qel_destroy_module_fn>(library.symbol("destroy_module"));
    std::string missing;
    // The first pair is written with its type because the list's element type is deduced from it;
    // the bare braces after it could not supply one.
    for (const auto& [name, address] : {std::pair<const char*, void*>{"get_num_modules", reinterpret_cast<void*>(found.count)},
                                        {"create_new_module", reinterpret_cast<void*>(found.create)},
                                        {"destroy_module", reinterpret_cast<void*>(found.destroy)}})
        if (address == nullptr)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    if (!missing.empty())
        context.fail("no symbol " + missing + " (a plug-in exports get_num_modules, create_new_module and "
                     "destroy_module with C linkage, undecorated)");
    return found;
}

// Calls the plug-in and accepts 1 to 1000. The upper bound matters to the callers, which loop up
// to the count and would otherwise run on through a nonsense number.
std::int32_t require_module_count(qel_check_context& context, const entry_points& entries)
{
    context.step("get_num_modules");
    const std::int32_t count = entries.count();
    if (count < 1 || count > most_module_classes)
        context.fail("get_num_modules returned " + std::to_string(count) + "; a plug-in offers 1 to "
                     + std::to_string(most_module_classes) + " module classes");
    return count;
}

void check_entry_points(qel_check_context& context)
{
    raw_library library(context, context.plugin_path());
    require_entry_points(context, library);
    context.pass("get_num_modules, create_new_module and destroy_module found");
}

// A C++ symbol as its declaration reads ("qel_param::create(...)"), any other as it is.
std::string readable(const std::string& name)
{
    // __cxa_demangle returns null for a name it cannot decode, and that name is then given back
    // unchanged. Otherwise the text is in a malloc buffer owned by the caller, so it is copied
    // into a string first and then released with free.
    int status = 0;
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (demangled == nullptr)
        return name;
    const std::string text(demangled);
    std::free(demangled);
    return text;
}

// More than the three entry points in a plug-in's dynamic symbol table are symbols the host
// may bind to instead of its own (a framework type, the C++ library), or another plug-in's
// that bind to this one's: a build without the export list.
void check_exported_symbols(qel_check_context& context)
{
    context.step("reading the dynamic symbol table of " + context.plugin_path());
    std::vector<std::string> names;
    std::string why_not;
    // A symbol table that cannot be read says nothing about the plug-in's exports, so this ends in
    // a warning instead of a failure.
    if (!qel_read_exported_symbols(context.plugin_path(), names, why_not)) {
        context.warn("exported symbols not read: " + why_not);
        context.done();
        return;
    }
    // Inside this function the array hides the struct of the same name. Its names are compared
    // with the raw symbols; readable is applied only to what goes into the report.
    const char* entry_points[] = {"get_num_modules", "create_new_module", "destroy_module"};
    std::vector<std::string> beyond;
    for (const std::string& name : names)
        if (std::find(std::begin(entry_points), std::end(entry_points), name) == std::end(entry_points))
            beyond.push_back(readable(name));
    if (beyond.empty()) {
        context.pass("the dynamic symbol table exports the three entry points and nothing else");
        return;
    }
    for (const std::string& name : beyond)
        context.detail(name);
    // Three names at most go into the warning, the full list into the details. Four extra symbols
    // give three names and ", ...".
    std::string first_few;
    for (std::size_t i = 0; i < beyond.size() && i < 3; ++i)
        first_few += (i ? ", " : "") + beyond[i];
    context.warn("the plug-in exports " + std::to_string(beyond.size()) + " symbol" + (beyond.size() == 1 ? "" : "s")
                 + " beyond its three entry points (" + first_few + (beyond.size() > 3 ? ", ..." : "")
                 + "); a plug-in built with qel_add_plugin exports the three alone");
    context.done();
}

// Asks for the count twice on one load and creates nothing in between, so a differing second
// answer comes from the plug-in alone.
void check_module_count(qel_check_context& context)
{
    raw_library library(context, context.plugin_path());
    const entry_points entries = require_entry_points(context, library);
    const std::int32_t count = require_module_count(context, entries);
    context.step("get_num_modules, asked again");
    const std::int32_t again = entries.count();
    if (again != count)
        context.fail("get_num_modules returned " + std::to_string(count) + ", then " + std::to_string(again));
    context.pass(std::to_string(count) + " module class" + (count == 1 ? "" : "es"));
}

// Each module is destroyed before the next is created, so only one is alive at a time;
// check_destroy_each covers them living together.
void check_create_every_index(qel_check_context& context)
{
    raw_library library(context, context.plugin_path());
    const entry_points entries = require_entry_points(context, library);
    const std::int32_t count = require_module_count(context, entries);
    for (std::int32_t index = 0; index < count; ++index) {
        context.step("create_new_module(" + std::to_string(index) + ")");
        qel_module* module = entries.create(index);
        if (module == nullptr)
            context.fail("create_new_module(" + std::to_string(index) + ") returned no module, though get_num_modules is "
                         + std::to_string(count));
        context.step("destroy_module(module, " + std::to_string(index) + ")");
        // The index goes along with the module because destroy_module takes both; it is the one
        // the module was created with.
        entries.destroy(module, index);
    }
    // The nearest indexes outside the valid range on both sides. With 3 classes, 0 to 2 are valid
    // and 3, 4 and -1 have to give null.
    for (const std::int32_t beyond : {count, count + 1, std::int32_t(-1)}) {
        context.step("create_new_module(" + std::to_string(beyond) + "), an index without a class");
        qel_module* module = entries.create(beyond);
        if (module != nullptr) {
            // Destroyed before the failure is reported, so the unexpected module is not left alive
            // when the library is unloaded.
            entries.destroy(module, beyond);
            context.fail("create_new_module(" + std::to_string(beyond) + ") returned a module, but the plug-in has "
                         + std::to_string(count) + " module class" + (count == 1 ? "" : "es"));
        }
    }
    context.pass("a module for each of " + std::to_string(count) + " indexes, none for " + std::to_string(count)
                 + ", " + std::to_string(count + 1) + " and -1");
}

// Creates one module of every class before destroying any, which brings out classes that share
// state in the library and break when a neighbour goes first.
void check_destroy_each(qel_check_context& context)
{
    raw_library library(context, context.plugin_path());
    const entry_points entries = require_entry_points(context, library);
    const std::int32_t count = require_module_count(context, entries);
    std::vector<qel_module*> modules;
    for (std::int32_t index = 0; index < count; ++index) {
        context.step("create_new_module(" + std::to_string(index) + ")");
        qel_module* module = entries.create(index);
        if (module == nullptr)
            context.fail("create_new_module(" + std::to_string(index) + ") returned no module");
        // Indexes are created in order from 0, so a module's place in the vector is its class
        // index, and the destroying loop relies on that.
        modules.push_back(module);
    }
    // All alive at once, destroyed last first, then none: nothing is given to destroy.
    for (std::int32_t index = count - 1; index >= 0; --index) {
        context.step("destroy_module(module, " + std::to_string(index) + ") with every module class alive");
        entries.destroy(modules[std::size_t(index)], index);
    }
    for (std::int32_t index = 0; index < count; ++index) {
        context.step("destroy_module(no module, " + std::to_string(index) + ")");
        // Tried with every valid index, since a plug-in may pick the class by index before it
        // looks at the pointer. Nothing comes back to inspect: returning from the call is the
        // result.
        entries.destroy(nullptr, index);
    }
    context.pass("destroyed " + std::to_string(count) + " module" + (count == 1 ? "" : "s")
                 + " and ignored destroy_module without a module");
}

// Goes through open, count, create, destroy and close in each round and holds later counts against
// the first. A successful dlclose only gives up this handle; the system may keep the library
// mapped, so a round need not start from fresh static data.
void check_reload(qel_check_context& context)
{
    const long rounds = context.scaled(2, 3, 10);
    std::int32_t first_count = 0;
    for (long round = 1; round <= rounds; ++round) {
        // Declared inside the loop, so each round has its own handle, and the entry points are
        // looked up anew because the old addresses end with the close.
        raw_library library(context, context.plugin_path());
        const entry_points entries = require_entry_points(context, library);
        const std::int32_t count = require_module_count(context, entries);
        if (round == 1)
            first_count = count;
        else if (count != first_count)
            context.fail("get_num_modules returned " + std::to_string(count) + " after reloading, "
                         + std::to_string(first_count) + " the first time");
        context.step("create_new_module(0) and destroy_module, load " + std::to_string(round));
        qel_module* module = entries.create(0);
        if (module == nullptr)
            context.fail("create_new_module(0) returned no module after reloading (load " + std::to_string(round) + ")");
        // Must come before the close, as the module's code and its destructor are in the library.
        entries.destroy(module, 0);
        context.step("dlclose, load " + std::to_string(round));
        // Closed by hand because the destructor drops dlclose's result. The destructor then finds
        // no handle and does nothing.
        if (library.close() != 0)
            context.fail(std::string("dlclose failed: ") + ::dlerror());
    }
    context.pass("opened, used and closed " + std::to_string(rounds) + " times");
}

} // namespace

// The tests build on each other: the entry points first, then the module count, then the three
// that create modules. The exported symbols entry alone lacks the closing true, and its function
// is the only one here that does not open the library with raw_library.
std::vector<qel_check_test> qel_library_checks()
{
    return {
        {"library.entry_points", "get_num_modules, create_new_module and destroy_module are found by name", 1, false,
         check_entry_points, nullptr, true},
        {"library.exported_symbols",
         "the dynamic symbol table holds the three entry points and nothing else (a warning names each other symbol)",
         1, false, check_exported_symbols, "library.entry_points"},
        {"library.module_count", "get_num_modules gives 1 to 1000 module classes, the same each time", 1, false,
         check_module_count, "library.entry_points", true},
        {"library.create_every_index",
         "create_new_module gives a module for every index and none beyond (count, count+1, -1)", 1,
         false, check_create_every_index, "library.module_count", true},
        {"library.destroy_each", "destroy_module destroys each module with every class alive, and ignores no module", 1,
         false, check_destroy_each, "library.module_count", true},
        {"library.reload", "dlclose and dlopen again, a module created and destroyed each time (2 to 10 rounds)", 1,
         false, check_reload, "library.module_count", true},
    };
}
