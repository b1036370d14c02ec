// What a FelicaGetLastError number means, in words a person can act on, in
// English or Japanese (UTF-8): the kinds of failure of the PC/SC reader
// library (pcsc/errors.h) and of the reader simulator. A number of another
// library (Sony's) is given as it is.
#pragma once

#include <stdint.h>

#include <cstdio>
#include <string>

#include "../pcsc/errors.h"

namespace reader_messages {

// Turns a FelicaGetLastError number into a sentence a person can act on. Describe splits the
// number into a kind (the thousands) and a detail (the remainder below 1000), switches on the
// kind, and for some kinds also on the detail. Each message is written as an English and a
// Japanese literal; Words picks one by the japanese flag, and Format or snprintf then puts the
// detail into it. Numbers whose kind or detail has no message of its own fall through to a closing
// sentence that quotes the whole number.
inline std::string Format(const char* format, int value) {
    // snprintf writes at most 600 bytes and still ends the text with a null, so a longer message
    // is cut short rather than overrunning the buffer.
    char text[600];
    std::snprintf(text, sizeof text, format, value);
    // The char array is copied into the returned std::string before the buffer goes out of scope.
    return text;
}

// Lets each message be written as an English–Japanese pair in one call. The pointer it returns is
// whichever argument it was given, and every call here passes string literals, which last for the
// whole program.
struct Words {
    bool japanese;
    const char* operator()(const char* english, const char* japanese_text) const {
        return japanese ? japanese_text : english;
    }
};

// The words for last_error, FelicaGetLastError's number.
inline std::string Describe(int32_t last_error, bool japanese = false) {
    const Words say{japanese};
    // Integer division truncates toward zero, so 7012 gives kind 7 and detail 12, and a negative
    // number such as -2003 gives kind -2 and detail -3.
    const int kind = last_error / 1000;
    const int detail = last_error % 1000;
    switch (kind) {
        case pcsc::kNoError:
            if (detail == 0) return say("The reader library reports no error.", "リーダーのライブラリはエラーを報告していません。");
            // A no-error kind with a nonzero detail leaves the switch and gets the generic message
            // with the whole number.
            break;
        case pcsc::kNoService:
            // %02X shows the detail as the last two hex digits of the PC/SC code: detail 29 prints
            // as 1D, giving 0x8010001D.
            return Format(say("There is no PC/SC service (PC/SC code 0x801000%02X): Windows starts its Smart Card "
                              "service when a reader is plugged in; plug the reader in (on Linux, start pcscd).",
                              "PC/SC サービスがありません（PC/SC のコード 0x801000%02X）。Windows のスマートカード"
                              "サービスはリーダーをつなぐと起動します。リーダーをつないでください。"),
                          detail);
        case pcsc::kNoReader:
            return say("No reader is connected: plug it in, or install its driver.",
                       "リーダーがつながっていません。リーダーをつなぐか、そのドライバーをインストールしてください。");
        case pcsc::kNoNamedReader:
            // Here the detail is the count of connected readers, printed with %d.
            return Format(say("No reader's name contains the text of PELKART_READER (%d readers are connected): "
                              "change or clear PELKART_READER.",
                              "名前に PELKART_READER の文字列を含むリーダーがありません（つながっているリーダーは "
                              "%d 台）。PELKART_READER を直すか、消してください。"),
                          detail);
        case pcsc::kNoCard:
            // The detail tells a card of another kind apart from no card at all; any other detail
            // gets the no-card message.
            if (detail == pcsc::kOnlyOtherCards)
                return say("The card on the reader is not a FeliCa card: put a FeliCa card (a transit card, a "
                           "FeliCa staff card, ...) on the reader.",
                           "リーダー上のカードは FeliCa カードではありません。FeliCa カード（交通系 IC カード、"
                           "FeliCa の社員証など）を置いてください。");
            return say("There is no card on the reader: put the card on it.",
                       "リーダーにカードがありません。カードをリーダーに置いてください。");
        case pcsc::kCardRemoved:
            return say("The card was taken off during the read: hold it still on the reader and try again.",
                       "読み取りの途中でカードが離れました。カードをリーダーに置いたまま、もう一度試してください。");
        case pcsc::kReaderBusy:
            return say("Another program holds the reader: close it (a reader tool, another workbook) and try again.",
                       "ほかのプログラムがリーダーを使っています。そのプログラム（リーダーのツール、ほかのブックなど）"
                       "を閉じてから、もう一度試してください。");
        case pcsc::kCardRefused:
            // The detail holds the card's second status flag: 0xA6, 0xA8 and 0xA2 have their own
            // words, and any other value is shown in hex, so detail 0xB1 prints as B1.
            if (detail == 0xA6)
                return say("The card has no such service: it is not a card of this kind (a transit card's "
                           "balance and history).",
                           "カードにこのサービスがありません。交通系 IC カード（残高と利用履歴）ではありません。");
            if (detail == 0xA8) return say("The card has no such block.", "カードにこのブロックがありません。");
            if (detail == 0xA2)
                return say("The card refused the number of blocks asked for.",
                           "カードは要求したブロック数を受け付けませんでした。");
            return Format(say("The card refused the command (status flag 2 = %02X).",
                              "カードがコマンドを拒否しました（ステータスフラグ 2 = %02X）。"),
                          detail);
        case pcsc::kReaderRefused:
            return Format(say("The reader refused the command (status word ending %02X): its driver may not let "
                              "programs read FeliCa cards.",
                              "リーダーがコマンドを拒否しました（ステータスワードの末尾 %02X）。リーダーのドライバーが"
                              "FeliCa の読み取りを許していない可能性があります。"),
                          detail);
        case pcsc::kReaderError:
            return Format(say("The reader could not reach the card, or the card's answer reached it damaged by a CRC, "
                              "collision, parity or framing error (reader status %02X): hold the card still on the "
                              "reader and try again.",
                              "リーダーがカードと通信できなかったか、カードの応答が壊れて届きました（リーダーの状態 "
                              "%02X。CRC、衝突、パリティ、フレームのいずれかの誤り）。カードをリーダーに置いたまま、"
                              "もう一度試してください。"),
                          detail);
        case pcsc::kMalformed:
            return Format(say("The card or the reader answered in a form that does not fit (check %d): try again; "
                              "if it persists, this reader speaks FeliCa in a way the library does not know.",
                              "カードかリーダーの応答の形が正しくありません（検査 %d）。もう一度試してください。"
                              "続くときは、このリーダーはライブラリの知らない方法で FeliCa を扱っています。"),
                          detail);
        case pcsc::kCardSilent:
            return say("The card did not answer: hold it still on the reader and try again.",
                       "カードが応答しませんでした。カードをリーダーに置いたまま、もう一度試してください。");
        case pcsc::kPcscFailed:
            return Format(say("PC/SC failed (code 0x801000%02X): unplug the reader, plug it in again and try again.",
                              "PC/SC の呼び出しが失敗しました（コード 0x801000%02X）。リーダーを抜いてつなぎ直し、"
                              "もう一度試してください。"),
                          detail);
        case pcsc::kReaderGone:
            return say("The reader was unplugged: plug it back in.",
                       "リーダーが外されました。つなぎ直してください。");
        case pcsc::kOutOfOrder:
            // kNotOpen and kNotPolled have their own words; every other detail of this kind reads
            // as an uninitialized library.
            if (detail == pcsc::kNotOpen)
                return say("The reader is not open: call FelicaRWOpen first.",
                           "リーダーが開かれていません。先に FelicaRWOpen を呼んでください。");
            if (detail == pcsc::kNotPolled)
                return say("No card has been polled on this connection yet.",
                           "この接続ではまだカードを捕捉していません。");
            return say("The reader library is not initialized: call FelicaRWOpen first.",
                       "リーダーのライブラリが初期化されていません。先に FelicaRWOpen を呼んでください。");
        case pcsc::kBadRequest:
            return Format(say("The reader cannot carry out this request (reason %d).",
                              "リーダーはこの要求を実行できません（理由 %d）。"),
                          detail);
        case pcsc::kNoDialect:
            return say("The reader takes none of the command sets the library speaks (PC/SC transparent "
                       "exchange, ACS direct transmit or PN532, Sony's storage-card commands).",
                       "リーダーは、ライブラリが使えるどのコマンド体系（PC/SC の透過交換、ACS の直接送信や "
                       "PN532、ソニーのストレージカードのコマンド）も受け付けません。");
        case pcsc::kExchangeRefused: {
            const char* reason = nullptr;
            // The two lowest decimal digits of the detail pick the status the reader gave, and the
            // hundreds digit is the data object: detail 312 means object 3 with the status whose
            // constant is 12, if one of the cases below matches it.
            switch (detail % 100) {
                case pcsc::kObjectNotSupported:
                    reason = say("status 6A 81, function not supported", "ステータス 6A 81、機能がサポートされていません");
                    break;
                case pcsc::kObjectWrongLength:
                    reason = say("status 67 00, wrong length", "ステータス 67 00、長さが正しくありません");
                    break;
                case pcsc::kObjectNoInformation:
                    reason = say("status 63 00, no information given", "ステータス 63 00、情報が返されませんでした");
                    break;
                case pcsc::kObjectNoAnswer:
                    reason = say("status 64 01, no answer", "ステータス 64 01、応答がありませんでした");
                    break;
                case pcsc::kObjectOtherStatus:
                    reason = say("another status", "そのほかのステータス");
                    break;
                default:
                    break;
            }
            // Without a matching status, or below 100 where there is no object number, the number
            // falls to the generic sentence. Since the detail stays below 1000, the object printed
            // is at most 9.
            if (reason == nullptr || detail < 100) break;
            // A local buffer is used because this message needs both a %d and a %s, and Format
            // fills only one int.
            char text[600];
            std::snprintf(text, sizeof text,
                          say("The reader refused a command of PC/SC's transparent exchange at its data object %d "
                              "(%s): try again; if it persists, put the card on the reader, run this check again "
                              "with --trace trace.txt and send trace.txt with your report.",
                              "リーダーが PC/SC の透過交換のコマンドを、そのデータオブジェクト %d で拒否しました"
                              "（%s）。もう一度試してください。続く場合は、カードをリーダーに置き、"
                              "--trace trace.txt を付けてこのチェックをもう一度実行して、trace.txt を報告に添えて"
                              "送ってください。"),
                          detail / 100, reason);
            // The array is copied into the returned std::string while it is still in scope.
            return text;
        }
        // The reader simulator's numbers.
        case 1:
            // Detail 2 means the reader is not open; any other detail means the simulator is not
            // initialized.
            return detail == 2 ? say("The simulator's reader is not open: call FelicaRWOpen first.",
                                     "シミュレーターのリーダーが開かれていません。先に FelicaRWOpen を呼んでください。")
                               : say("The simulator is not initialized: call FelicaRWOpen first.",
                                     "シミュレーターが初期化されていません。先に FelicaRWOpen を呼んでください。");
        case 2:
            // Detail 2 means a card other than the polled one; any other detail means no card.
            return detail == 2 ? say("The simulator's card is not the one polled.",
                                     "シミュレーターのカードは捕捉したカードではありません。")
                               : say("The simulator has no card on it.", "シミュレーターにカードがありません。");
        case 3:
            // Detail 2 names a missing block; any other detail names a missing service.
            return detail == 2 ? say("The simulator's card has no such block.",
                                     "シミュレーターのカードにこのブロックがありません。")
                               : say("The simulator's card has no such service.",
                                     "シミュレーターのカードにこのサービスがありません。");
        case 4:
            // This kind has one message, whatever its detail.
            return say("The simulator was handed a request it cannot read.",
                       "シミュレーターは読めない要求を受け取りました。");
        case 5:
            return detail == 0 ? say("The simulator's card image cannot be read.",
                                     "シミュレーターのカードイメージを読めません。")
                               : Format(say("The simulator's card image is malformed at line %d.",
                                            "シミュレーターのカードイメージの %d 行目が正しくありません。"),
                                        detail);
        case 6:
            // The detail is the count of usage-history blocks found, so 6019 reports 19 where
            // twenty are needed.
            return Format(say("The simulator's card image holds the wrong number of usage-history blocks (service "
                              "090F: %d): a card holds exactly twenty, all-zero ones for the entries it has not used.",
                              "シミュレーターのカードイメージの利用履歴（サービス 090F）のブロックは %d 個です。"
                              "カードの利用履歴はちょうど 20 ブロックで、使っていない分は 0 だけのブロックです。"),
                          detail);
        case 7:
            // This kind has one message, whatever its detail.
            return say("The simulator's card image has a balance service (008B) without a block: give it one.",
                       "シミュレーターのカードイメージの残高のサービス（008B）にブロックがありません。1 ブロック"
                       "加えてください。");
        case 8:
            // The detail is the count of ticket-gate blocks found, so 8002 reports 2 where at
            // least three are needed.
            return Format(say("The simulator's card image holds too few ticket-gate blocks (service 108F: %d): it "
                              "needs at least three.",
                              "シミュレーターのカードイメージの改札の記録（サービス 108F）のブロックは %d 個です。"
                              "3 ブロック以上必要です。"),
                          detail);
        default:
            break;
    }
    // Reached from the default case, from a no-error kind with a nonzero detail, or from an
    // exchange refusal without a usable status or object. The whole number is printed, not the
    // detail, so a number from another library reads as it was given.
    return Format(say("The reader library reports error %d.", "リーダーのライブラリがエラー %d を報告しています。"),
                  last_error);
}

}  // namespace reader_messages
