// The forms of every 8086 opcode, in the words U prints.
#include "debugger/codec_forms.h"

#include <map>
#include <string_view>

namespace codec {
namespace {

struct Row {
    int opcode;       // first byte
    int extension;    // ModRM reg field for a group opcode, -1 for none, -2 ModRM without group
    const char* mnemonic;
    const char* operands;  // "Eb,Gb", "" for none
    const char* flags;     // "a" alias, "s" string, "u" undefined, "o" assemble only, "p" seg prefix, "r" rep, "l" lock
};

Kind KindOf(std::string_view name) {
    static const std::map<std::string_view, Kind> kinds = {
        {"Eb", Kind::Eb}, {"Ew", Kind::Ew}, {"Gb", Kind::Gb}, {"Gw", Kind::Gw}, {"Sw", Kind::Sw},
        {"M", Kind::M}, {"Mp", Kind::Mp}, {"EwNear", Kind::EwNear}, {"EwFar", Kind::EwFar},
        {"Ib", Kind::Ib}, {"Iw", Kind::Iw}, {"IbS", Kind::IbS}, {"IbPort", Kind::IbPort},
        {"Jb", Kind::Jb}, {"Jw", Kind::Jw}, {"Ap", Kind::Ap}, {"AL", Kind::AL}, {"AX", Kind::AX},
        {"CL", Kind::CL}, {"DX", Kind::DX}, {"1", Kind::One}, {"3", Kind::Three}, {"Ob", Kind::Ob},
        {"Ow", Kind::Ow}, {"Zb", Kind::Zb}, {"Zw", Kind::Zw}, {"ES", Kind::ES}, {"CS", Kind::CS},
        {"SS", Kind::SS}, {"DS", Kind::DS}, {"EscCode", Kind::EscCode}, {"EscOperand", Kind::EscOperand},
    };
    return kinds.at(name);
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    // The eight arithmetic operations, each in six forms.
    static constexpr const char* kArith[] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"};
    for (int op = 0; op < 8; ++op) {
        int base = op * 8;
        rows.push_back({base + 0, -2, kArith[op], "Eb,Gb", ""});
        rows.push_back({base + 1, -2, kArith[op], "Ew,Gw", ""});
        rows.push_back({base + 2, -2, kArith[op], "Gb,Eb", ""});
        rows.push_back({base + 3, -2, kArith[op], "Gw,Ew", ""});
        // 83 before the three-byte accumulator form, which it ties with.
        rows.push_back({0x83, op, kArith[op], "Ew,IbS", ""});
        rows.push_back({base + 4, -1, kArith[op], "AL,Ib", ""});
        rows.push_back({base + 5, -1, kArith[op], "AX,Iw", ""});
        rows.push_back({0x80, op, kArith[op], "Eb,Ib", ""});
        rows.push_back({0x81, op, kArith[op], "Ew,Iw", ""});
        rows.push_back({0x82, op, kArith[op], "Eb,Ib", "a"});
    }
    static constexpr const char* kSegs[] = {"ES", "CS", "SS", "DS"};
    for (int s = 0; s < 4; ++s) {
        rows.push_back({0x06 + s * 8, -1, "PUSH", kSegs[s], ""});
        rows.push_back({0x07 + s * 8, -1, "POP", kSegs[s], ""});
    }
    rows.push_back({0x26, -1, "ES:", "", "p"});
    rows.push_back({0x2E, -1, "CS:", "", "p"});
    rows.push_back({0x36, -1, "SS:", "", "p"});
    rows.push_back({0x3E, -1, "DS:", "", "p"});
    rows.push_back({0x27, -1, "DAA", "", ""});
    rows.push_back({0x2F, -1, "DAS", "", ""});
    rows.push_back({0x37, -1, "AAA", "", ""});
    rows.push_back({0x3F, -1, "AAS", "", ""});
    rows.push_back({0x40, -1, "INC", "Zw", ""});
    rows.push_back({0x48, -1, "DEC", "Zw", ""});
    rows.push_back({0x50, -1, "PUSH", "Zw", ""});
    rows.push_back({0x58, -1, "POP", "Zw", ""});
    static constexpr const char* kJumps[] = {"JO", "JNO", "JB", "JNB", "JZ", "JNZ", "JBE", "JA",
                                             "JS", "JNS", "JPE", "JPO", "JL", "JGE", "JLE", "JG"};
    for (int c = 0; c < 16; ++c) rows.push_back({0x70 + c, -1, kJumps[c], "Jb", ""});
    // On the 8086, 60 to 6F are the conditional jumps again.
    for (int c = 0; c < 16; ++c) rows.push_back({0x60 + c, -1, kJumps[c], "Jb", "a"});
    rows.push_back({0x84, -2, "TEST", "Eb,Gb", ""});
    rows.push_back({0x85, -2, "TEST", "Ew,Gw", ""});
    rows.push_back({0x84, -2, "TEST", "Gb,Eb", "o"});
    rows.push_back({0x85, -2, "TEST", "Gw,Ew", "o"});
    rows.push_back({0x86, -2, "XCHG", "Eb,Gb", ""});
    rows.push_back({0x87, -2, "XCHG", "Ew,Gw", ""});
    rows.push_back({0x86, -2, "XCHG", "Gb,Eb", "o"});
    rows.push_back({0x87, -2, "XCHG", "Gw,Ew", "o"});
    rows.push_back({0x88, -2, "MOV", "Eb,Gb", ""});
    rows.push_back({0x89, -2, "MOV", "Ew,Gw", ""});
    rows.push_back({0x8A, -2, "MOV", "Gb,Eb", ""});
    rows.push_back({0x8B, -2, "MOV", "Gw,Ew", ""});
    rows.push_back({0x8C, -2, "MOV", "Ew,Sw", ""});
    rows.push_back({0x8D, -2, "LEA", "Gw,M", ""});
    rows.push_back({0x8E, -2, "MOV", "Sw,Ew", ""});
    rows.push_back({0x8F, 0, "POP", "Ew", ""});
    for (int e = 1; e < 8; ++e) rows.push_back({0x8F, e, "POP", "Ew", "a"});
    rows.push_back({0x90, -1, "NOP", "", ""});
    // 91 to 97: XCHG AX with CX..DI (90 is NOP).
    rows.push_back({0x90, -1, "XCHG", "AX,Zw", ""});
    rows.push_back({0x90, -1, "XCHG", "Zw,AX", "o"});
    rows.push_back({0x98, -1, "CBW", "", ""});
    rows.push_back({0x99, -1, "CWD", "", ""});
    rows.push_back({0x9A, -1, "CALL", "Ap", ""});
    rows.push_back({0x9B, -1, "WAIT", "", ""});
    rows.push_back({0x9C, -1, "PUSHF", "", ""});
    rows.push_back({0x9D, -1, "POPF", "", ""});
    rows.push_back({0x9E, -1, "SAHF", "", ""});
    rows.push_back({0x9F, -1, "LAHF", "", ""});
    rows.push_back({0xA0, -1, "MOV", "AL,Ob", ""});
    rows.push_back({0xA1, -1, "MOV", "AX,Ow", ""});
    rows.push_back({0xA2, -1, "MOV", "Ob,AL", ""});
    rows.push_back({0xA3, -1, "MOV", "Ow,AX", ""});
    rows.push_back({0xA4, -1, "MOVSB", "", "s"});
    rows.push_back({0xA5, -1, "MOVSW", "", "s"});
    rows.push_back({0xA6, -1, "CMPSB", "", "s"});
    rows.push_back({0xA7, -1, "CMPSW", "", "s"});
    rows.push_back({0xA8, -1, "TEST", "AL,Ib", ""});
    rows.push_back({0xA9, -1, "TEST", "AX,Iw", ""});
    rows.push_back({0xAA, -1, "STOSB", "", "s"});
    rows.push_back({0xAB, -1, "STOSW", "", "s"});
    rows.push_back({0xAC, -1, "LODSB", "", "s"});
    rows.push_back({0xAD, -1, "LODSW", "", "s"});
    rows.push_back({0xAE, -1, "SCASB", "", "s"});
    rows.push_back({0xAF, -1, "SCASW", "", "s"});
    rows.push_back({0xB0, -1, "MOV", "Zb,Ib", ""});
    rows.push_back({0xB8, -1, "MOV", "Zw,Iw", ""});
    rows.push_back({0xC2, -1, "RET", "Iw", ""});
    rows.push_back({0xC3, -1, "RET", "", ""});
    rows.push_back({0xC0, -1, "RET", "Iw", "a"});
    rows.push_back({0xC1, -1, "RET", "", "a"});
    rows.push_back({0xC4, -2, "LES", "Gw,Mp", ""});
    rows.push_back({0xC5, -2, "LDS", "Gw,Mp", ""});
    rows.push_back({0xC6, 0, "MOV", "Eb,Ib", ""});
    rows.push_back({0xC7, 0, "MOV", "Ew,Iw", ""});
    for (int e = 1; e < 8; ++e) {
        rows.push_back({0xC6, e, "MOV", "Eb,Ib", "a"});
        rows.push_back({0xC7, e, "MOV", "Ew,Iw", "a"});
    }
    rows.push_back({0xCA, -1, "RETF", "Iw", ""});
    rows.push_back({0xCB, -1, "RETF", "", ""});
    rows.push_back({0xC8, -1, "RETF", "Iw", "a"});
    rows.push_back({0xC9, -1, "RETF", "", "a"});
    rows.push_back({0xCC, -1, "INT", "3", ""});
    rows.push_back({0xCD, -1, "INT", "Ib", ""});
    rows.push_back({0xCE, -1, "INTO", "", ""});
    rows.push_back({0xCF, -1, "IRET", "", ""});
    static constexpr const char* kShifts[] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SHR", "SETMO", "SAR"};
    for (int e = 0; e < 8; ++e) {
        const char* flags = e == 6 ? "u" : "";
        rows.push_back({0xD0, e, kShifts[e], "Eb,1", flags});
        rows.push_back({0xD1, e, kShifts[e], "Ew,1", flags});
        rows.push_back({0xD2, e, kShifts[e], "Eb,CL", flags});
        rows.push_back({0xD3, e, kShifts[e], "Ew,CL", flags});
    }
    // AAM and AAD divide and multiply by their second byte, 0A as written plainly.
    rows.push_back({0xD4, -1, "AAM", "", "k"});
    rows.push_back({0xD5, -1, "AAD", "", "k"});
    rows.push_back({0xD4, -1, "AAM", "Ib", ""});
    rows.push_back({0xD5, -1, "AAD", "Ib", ""});
    rows.push_back({0xD6, -1, "SALC", "", "u"});
    rows.push_back({0xD7, -1, "XLAT", "", ""});
    for (int e = 0; e < 8; ++e) rows.push_back({0xD8 + e, -2, "ESC", "EscCode,EscOperand", ""});
    rows.push_back({0xE0, -1, "LOOPNZ", "Jb", ""});
    rows.push_back({0xE1, -1, "LOOPZ", "Jb", ""});
    rows.push_back({0xE2, -1, "LOOP", "Jb", ""});
    rows.push_back({0xE3, -1, "JCXZ", "Jb", ""});
    rows.push_back({0xE4, -1, "IN", "AL,IbPort", ""});
    rows.push_back({0xE5, -1, "IN", "AX,IbPort", ""});
    rows.push_back({0xE6, -1, "OUT", "IbPort,AL", ""});
    rows.push_back({0xE7, -1, "OUT", "IbPort,AX", ""});
    rows.push_back({0xE8, -1, "CALL", "Jw", ""});
    rows.push_back({0xE9, -1, "JMP", "Jw", ""});
    rows.push_back({0xEA, -1, "JMP", "Ap", ""});
    rows.push_back({0xEB, -1, "JMP", "Jb", ""});
    rows.push_back({0xEC, -1, "IN", "AL,DX", ""});
    rows.push_back({0xED, -1, "IN", "AX,DX", ""});
    rows.push_back({0xEE, -1, "OUT", "DX,AL", ""});
    rows.push_back({0xEF, -1, "OUT", "DX,AX", ""});
    rows.push_back({0xF0, -1, "LOCK", "", "l"});
    rows.push_back({0xF1, -1, "LOCK", "", "la"});
    rows.push_back({0xF2, -1, "REPNZ", "", "r"});
    rows.push_back({0xF3, -1, "REPZ", "", "r"});
    rows.push_back({0xF4, -1, "HLT", "", ""});
    rows.push_back({0xF5, -1, "CMC", "", ""});
    static constexpr const char* kGroup3[] = {"TEST", "TEST", "NOT", "NEG", "MUL", "IMUL", "DIV", "IDIV"};
    for (int e = 0; e < 8; ++e) {
        bool test = e < 2;
        const char* flags = e == 1 ? "a" : "";
        rows.push_back({0xF6, e, kGroup3[e], test ? "Eb,Ib" : "Eb", flags});
        rows.push_back({0xF7, e, kGroup3[e], test ? "Ew,Iw" : "Ew", flags});
    }
    rows.push_back({0xF8, -1, "CLC", "", ""});
    rows.push_back({0xF9, -1, "STC", "", ""});
    rows.push_back({0xFA, -1, "CLI", "", ""});
    rows.push_back({0xFB, -1, "STI", "", ""});
    rows.push_back({0xFC, -1, "CLD", "", ""});
    rows.push_back({0xFD, -1, "STD", "", ""});
    rows.push_back({0xFE, 0, "INC", "Eb", ""});
    rows.push_back({0xFE, 1, "DEC", "Eb", ""});
    for (int e = 2; e < 8; ++e) rows.push_back({0xFE, e, "???", "Eb", "u"});
    rows.push_back({0xFF, 0, "INC", "Ew", ""});
    rows.push_back({0xFF, 1, "DEC", "Ew", ""});
    rows.push_back({0xFF, 2, "CALL", "EwNear", ""});
    rows.push_back({0xFF, 3, "CALL", "EwFar", ""});
    rows.push_back({0xFF, 4, "JMP", "EwNear", ""});
    rows.push_back({0xFF, 5, "JMP", "EwFar", ""});
    rows.push_back({0xFF, 6, "PUSH", "Ew", ""});
    rows.push_back({0xFF, 7, "PUSH", "Ew", "a"});
    return rows;
}

std::vector<Form> Build() {
    std::vector<Form> forms;
    for (const Row& row : Rows()) {
        Form f;
        f.mnemonic = row.mnemonic;
        f.opcode = static_cast<std::uint8_t>(row.opcode);
        f.hasModrm = row.extension != -1;
        f.byExtension = row.extension >= 0;
        f.extension = static_cast<std::uint8_t>(row.extension >= 0 ? row.extension : 0);
        std::string_view ops = row.operands;
        while (!ops.empty()) {
            std::size_t comma = ops.find(',');
            f.operands[f.operandCount++] = KindOf(ops.substr(0, comma));
            if (comma == std::string_view::npos) break;
            ops.remove_prefix(comma + 1);
        }
        std::string_view flags = row.flags;
        f.alias = flags.find('a') != std::string_view::npos;
        f.assembleOnly = flags.find('o') != std::string_view::npos;
        f.stringOp = flags.find('s') != std::string_view::npos;
        f.undefined = flags.find('u') != std::string_view::npos;
        f.tenAfter = flags.find('k') != std::string_view::npos;
        if (flags.find('p') != std::string_view::npos) f.role = Role::SegmentPrefix;
        if (flags.find('r') != std::string_view::npos) f.role = Role::RepPrefix;
        if (flags.find('l') != std::string_view::npos) f.role = Role::LockPrefix;
        forms.push_back(f);
    }
    return forms;
}

}  // namespace

const std::vector<Form>& AllForms() {
    static const std::vector<Form> forms = Build();
    return forms;
}

const Form& FormFor(std::uint8_t opcode, std::uint8_t regField) {
    // One slot per opcode, eight for the group opcodes; filled once.
    struct Index {
        std::array<std::array<const Form*, 8>, 256> slots{};
        Index() {
            for (const Form& f : AllForms()) {
                if (f.assembleOnly) continue;
                bool inOpcode = f.operandCount && (f.operands[0] == Kind::Zb || f.operands[0] == Kind::Zw ||
                                                   f.operands[1] == Kind::Zw);
                int count = inOpcode ? 8 : 1;
                for (int r = 0; r < count; ++r) {
                    int op = f.opcode + r;
                    for (int e = 0; e < 8; ++e) {
                        if (f.byExtension && e != f.extension) continue;
                        auto& slot = slots[static_cast<std::size_t>(op)][static_cast<std::size_t>(e)];
                        if (!slot) slot = &f;
                    }
                }
            }
        }
    };
    static const Index index;
    return *index.slots[opcode][regField & 7u];
}

const std::vector<const Form*>& FormsOf(const std::string& mnemonic) {
    static const std::map<std::string, std::vector<const Form*>> byName = [] {
        std::map<std::string, std::vector<const Form*>> m;
        for (const Form& f : AllForms())
            if (!f.alias && !f.undefined) m[f.mnemonic].push_back(&f);
        for (const Form& f : AllForms())
            if (f.undefined) m[f.mnemonic].push_back(&f);
        return m;
    }();
    static const std::vector<const Form*> none;
    auto it = byName.find(mnemonic);
    return it == byName.end() ? none : it->second;
}

bool OneWidth(const Form& form) {
    bool bytes = false, words = false;
    for (const Form* f : FormsOf(form.mnemonic)) {
        if (f->operandCount != form.operandCount) continue;
        for (std::size_t i = 0; i < f->operandCount; ++i) {
            if (f->operands[i] == Kind::Eb) bytes = true;
            if (f->operands[i] == Kind::Ew) words = true;
        }
    }
    return !(bytes && words);
}

std::string CanonicalMnemonic(std::string_view written) {
    static const std::map<std::string_view, std::string_view> aliases = {
        {"JC", "JB"},     {"JNAE", "JB"},   {"JNC", "JNB"},   {"JAE", "JNB"},    {"JE", "JZ"},
        {"JNE", "JNZ"},   {"JNA", "JBE"},   {"JNBE", "JA"},   {"JP", "JPE"},     {"JNP", "JPO"},
        {"JNGE", "JL"},   {"JNL", "JGE"},   {"JNG", "JLE"},   {"JNLE", "JG"},    {"LOOPNE", "LOOPNZ"},
        {"LOOPE", "LOOPZ"}, {"SAL", "SHL"}, {"REPE", "REPZ"}, {"REPNE", "REPNZ"}, {"XLATB", "XLAT"},
        {"RETN", "RET"},  {"FWAIT", "WAIT"},
    };
    auto it = aliases.find(written);
    return std::string(it == aliases.end() ? written : it->second);
}

}  // namespace codec
