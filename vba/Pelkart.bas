Attribute VB_Name = "Pelkart"
' Pelkart: read a FeliCa card (IDm, PMm, and the balance, ticket-gate and
' usage-history blocks of a stored-fare transit card) through Pelkart.dll.
'
' Import this module into an Excel or Access VBA project, or a VB6 project.
' Once per session, load Pelkart.dll from the folder where you unpacked the
' Pelkart package, then call the Pelkart... wrappers below:
'
'     rc = PelkartLoad(ThisWorkbook.Path)       ' Access: CurrentProject.Path, VB6: App.Path
'     If rc <> PELKART_LOADED Then MsgBox PelkartLoadMessage(rc): Exit Sub
'     rc = PelkartGetIDm(idm, pmm)
'     If rc <> PELKART_OK Then MsgBox PelkartMessage(rc)
'
' Each wrapper allocates the text buffers at the size Pelkart.dll writes
' into, calls the DLL, cuts each text at its terminating NUL, hands it back
' in its own argument, and returns PELKART_OK on success or the DLL's
' negative result code (PELKART_NOT_LOADED before PelkartLoad has loaded
' the DLL: no wrapper calls it then). PelkartMessage, PelkartLoadMessage and
' PelkartReaderMessage (for PelkartLastError) turn codes into words, in
' English or Japanese.
'
' Pelkart.dll comes in two builds: x86 for 32-bit Office and VB6, x64 for
' 64-bit Office. PelkartLoad picks the one that fits, and the reader library
' felica.dll it reads through: Sony's where its software is installed, else
' the package's own over PC/SC (pcsc folder). This module serves both
' builds, and VB6.
'
' The Declares are Private, and so is the module (Option Private Module):
' a project that declares the DLL's functions itself keeps compiling. To
' call the DLL directly, declare its functions as the README shows and
' allocate every text buffer at full size first: a buffer that is too small
' crashes the host application.
Option Private Module
Option Explicit

' ---- Result codes ------------------------------------------------------

Public Const PELKART_OK As Long = 1
Public Const PELKART_RECORD_ALL_OK As Long = 670   ' what FelicaSuicaRecordAll returns on success
Public Const PELKART_BAD_INDEX As Long = -9        ' an argument outside its range: nothing read
Public Const PELKART_INIT_FAILED As Long = -10     ' the reader library did not initialise
Public Const PELKART_OPEN_FAILED As Long = -11     ' the reader/writer did not open
Public Const PELKART_POLL_FAILED As Long = -12     ' no card answered (or the reader is not open)
Public Const PELKART_CLOSE_FAILED As Long = -13    ' the reader/writer did not close
Public Const PELKART_DISPOSE_FAILED As Long = -14  ' the reader library was not released
Public Const PELKART_READ_FAILED As Long = -15     ' a block read failed
Public Const PELKART_NOT_LOADED As Long = -20      ' a wrapper called before PelkartLoad loaded Pelkart.dll
                                                   ' (none of the DLL's codes: the DLL was not called)

' PelkartLoad's success; its failures are Windows' errors, and two of its own.
Public Const PELKART_LOADED As Long = 0

' ---- Text sizes (characters; each buffer needs one more for the NUL) ---

Public Const PELKART_IDM_CHARS As Long = 16
Public Const PELKART_BLOCK_CHARS As Long = 32
Public Const PELKART_GATE_CHARS As Long = 96       ' three ticket-gate blocks
Public Const PELKART_HISTORY_CHARS As Long = 640   ' twenty usage-history blocks
Public Const PELKART_HISTORY_BLOCKS As Long = 20
Public Const PELKART_MOST_BLOCKS As Long = 32      ' blocks one PelkartReadBlocks call reads at most

' ---- System codes: which cards a polling asks for ----------------------

Public Const PELKART_SYSTEM_TRANSIT As Long = &H3        ' transit cards (Suica, PASMO, ICOCA ...)
Public Const PELKART_SYSTEM_COMMON As Long = &HFE00&     ' the common area (campus and company cards)
Public Const PELKART_SYSTEM_LITE_S As Long = &H88B4&     ' FeliCa Lite-S
Public Const PELKART_SYSTEM_ANY As Long = &HFFFF&        ' any card

' ---- The DLL's functions, and what the loader needs of Windows -----------

' VBA 7 (Office 2010 and later, 32- and 64-bit) wants PtrSafe on every
' Declare, and 64-bit Office refuses one without it; VB6 and earlier VBA
' know no PtrSafe (nor LongPtr). The two lists declare the same functions
' alike: Long results, texts ByVal String, the block number a Long, on both
' bitnesses; the kernel32 and advapi32 (registry) ones take wide strings by
' address (StrPtr), so a folder name in any language reaches Windows intact,
' and handles as LongPtr, a pointer's size in 64-bit Office.
#If VBA7 Then
Private Declare PtrSafe Function DLLVersion Lib "Pelkart.dll" () As Long
Private Declare PtrSafe Function FelicaRWOpen Lib "Pelkart.dll" () As Long
Private Declare PtrSafe Function FelicaRWClose Lib "Pelkart.dll" () As Long
Private Declare PtrSafe Function FelicaGetLastError Lib "Pelkart.dll" () As Long
Private Declare PtrSafe Function FelicaIDm Lib "Pelkart.dll" (ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare PtrSafe Function FelicaSuicaBalance Lib "Pelkart.dll" (ByVal blockText As String, ByVal idmText As String) As Long
Private Declare PtrSafe Function FelicaSuicaKaisatsu Lib "Pelkart.dll" (ByVal blockText As String, ByVal idmText As String) As Long
Private Declare PtrSafe Function FelicaSuicaRecord Lib "Pelkart.dll" (ByVal blockText As String, ByVal blockNumber As Long, ByVal idmText As String) As Long
Private Declare PtrSafe Function FelicaSuicaRecordAll Lib "Pelkart.dll" (ByVal idmText As String, ByVal blockText As String) As Long
Private Declare PtrSafe Function FelicaSuicaRecordAll_01 Lib "Pelkart.dll" (ByVal idmText As String, ByVal blockText As String) As Long
Private Declare PtrSafe Function GetFelicaIDm Lib "Pelkart.dll" (ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare PtrSafe Function GetSuicaRecord Lib "Pelkart.dll" (ByVal blockText As String, ByVal blockNumber As Long, ByVal idmText As String) As Long
Private Declare PtrSafe Function GetSuicaRecordAll Lib "Pelkart.dll" (ByVal idmText As String, ByVal blockText As String) As Long
Private Declare PtrSafe Function FelicaIDmOf Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare PtrSafe Function FelicaReadBlocks Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal serviceCode As Long, ByVal firstBlock As Long, ByVal blockCount As Long, ByVal blockText As String, ByVal idmText As String) As Long
Private Declare PtrSafe Function GetFelicaBlocks Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal serviceCode As Long, ByVal firstBlock As Long, ByVal blockCount As Long, ByVal blockText As String, ByVal idmText As String) As Long
Private Declare PtrSafe Function GetFelicaIDmOf Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare PtrSafe Function KernelLoadLibraryEx Lib "kernel32" Alias "LoadLibraryExW" (ByVal fileName As LongPtr, ByVal reserved As LongPtr, ByVal flags As Long) As LongPtr
Private Declare PtrSafe Function KernelModuleHandle Lib "kernel32" Alias "GetModuleHandleW" (ByVal moduleName As LongPtr) As LongPtr
Private Declare PtrSafe Function KernelFileAttributes Lib "kernel32" Alias "GetFileAttributesW" (ByVal fileName As LongPtr) As Long
Private Declare PtrSafe Function KernelModuleFileName Lib "kernel32" Alias "GetModuleFileNameW" (ByVal moduleHandle As LongPtr, ByVal fileName As LongPtr, ByVal bufferChars As Long) As Long
Private Declare PtrSafe Function KernelFreeLibrary Lib "kernel32" Alias "FreeLibrary" (ByVal moduleHandle As LongPtr) As Long
Private Declare PtrSafe Function KernelProcAddress Lib "kernel32" Alias "GetProcAddress" (ByVal moduleHandle As LongPtr, ByVal procName As String) As LongPtr
Private Declare PtrSafe Sub KernelSleep Lib "kernel32" Alias "Sleep" (ByVal milliseconds As Long)
Private Declare PtrSafe Function RegistryOpenKey Lib "advapi32" Alias "RegOpenKeyExW" (ByVal parentKey As LongPtr, ByVal subKey As LongPtr, ByVal options As Long, ByVal desired As Long, ByRef opened As LongPtr) As Long
Private Declare PtrSafe Function RegistryEnumKey Lib "advapi32" Alias "RegEnumKeyExW" (ByVal keyHandle As LongPtr, ByVal keyIndex As Long, ByVal keyName As LongPtr, ByRef keyChars As Long, ByVal reserved As LongPtr, ByVal className As LongPtr, ByVal classChars As LongPtr, ByVal lastWritten As LongPtr) As Long
Private Declare PtrSafe Function RegistryQueryValue Lib "advapi32" Alias "RegQueryValueExW" (ByVal keyHandle As LongPtr, ByVal valueName As LongPtr, ByVal reserved As LongPtr, ByRef valueType As Long, ByVal data As LongPtr, ByRef dataBytes As Long) As Long
Private Declare PtrSafe Function RegistryCloseKey Lib "advapi32" Alias "RegCloseKey" (ByVal keyHandle As LongPtr) As Long
#Else
Private Declare Function DLLVersion Lib "Pelkart.dll" () As Long
Private Declare Function FelicaRWOpen Lib "Pelkart.dll" () As Long
Private Declare Function FelicaRWClose Lib "Pelkart.dll" () As Long
Private Declare Function FelicaGetLastError Lib "Pelkart.dll" () As Long
Private Declare Function FelicaIDm Lib "Pelkart.dll" (ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare Function FelicaSuicaBalance Lib "Pelkart.dll" (ByVal blockText As String, ByVal idmText As String) As Long
Private Declare Function FelicaSuicaKaisatsu Lib "Pelkart.dll" (ByVal blockText As String, ByVal idmText As String) As Long
Private Declare Function FelicaSuicaRecord Lib "Pelkart.dll" (ByVal blockText As String, ByVal blockNumber As Long, ByVal idmText As String) As Long
Private Declare Function FelicaSuicaRecordAll Lib "Pelkart.dll" (ByVal idmText As String, ByVal blockText As String) As Long
Private Declare Function FelicaSuicaRecordAll_01 Lib "Pelkart.dll" (ByVal idmText As String, ByVal blockText As String) As Long
Private Declare Function GetFelicaIDm Lib "Pelkart.dll" (ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare Function GetSuicaRecord Lib "Pelkart.dll" (ByVal blockText As String, ByVal blockNumber As Long, ByVal idmText As String) As Long
Private Declare Function GetSuicaRecordAll Lib "Pelkart.dll" (ByVal idmText As String, ByVal blockText As String) As Long
Private Declare Function FelicaIDmOf Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare Function FelicaReadBlocks Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal serviceCode As Long, ByVal firstBlock As Long, ByVal blockCount As Long, ByVal blockText As String, ByVal idmText As String) As Long
Private Declare Function GetFelicaBlocks Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal serviceCode As Long, ByVal firstBlock As Long, ByVal blockCount As Long, ByVal blockText As String, ByVal idmText As String) As Long
Private Declare Function GetFelicaIDmOf Lib "Pelkart.dll" (ByVal systemCode As Long, ByVal idmText As String, ByVal pmmText As String) As Long
Private Declare Function KernelLoadLibraryEx Lib "kernel32" Alias "LoadLibraryExW" (ByVal fileName As Long, ByVal reserved As Long, ByVal flags As Long) As Long
Private Declare Function KernelModuleHandle Lib "kernel32" Alias "GetModuleHandleW" (ByVal moduleName As Long) As Long
Private Declare Function KernelFileAttributes Lib "kernel32" Alias "GetFileAttributesW" (ByVal fileName As Long) As Long
Private Declare Function KernelModuleFileName Lib "kernel32" Alias "GetModuleFileNameW" (ByVal moduleHandle As Long, ByVal fileName As Long, ByVal bufferChars As Long) As Long
Private Declare Function KernelFreeLibrary Lib "kernel32" Alias "FreeLibrary" (ByVal moduleHandle As Long) As Long
Private Declare Function KernelProcAddress Lib "kernel32" Alias "GetProcAddress" (ByVal moduleHandle As Long, ByVal procName As String) As Long
Private Declare Sub KernelSleep Lib "kernel32" Alias "Sleep" (ByVal milliseconds As Long)
Private Declare Function RegistryOpenKey Lib "advapi32" Alias "RegOpenKeyExW" (ByVal parentKey As Long, ByVal subKey As Long, ByVal options As Long, ByVal desired As Long, ByRef opened As Long) As Long
Private Declare Function RegistryEnumKey Lib "advapi32" Alias "RegEnumKeyExW" (ByVal keyHandle As Long, ByVal keyIndex As Long, ByVal keyName As Long, ByRef keyChars As Long, ByVal reserved As Long, ByVal className As Long, ByVal classChars As Long, ByVal lastWritten As Long) As Long
Private Declare Function RegistryQueryValue Lib "advapi32" Alias "RegQueryValueExW" (ByVal keyHandle As Long, ByVal valueName As Long, ByVal reserved As Long, ByRef valueType As Long, ByVal data As Long, ByRef dataBytes As Long) As Long
Private Declare Function RegistryCloseKey Lib "advapi32" Alias "RegCloseKey" (ByVal keyHandle As Long) As Long
#End If

Private Const LOAD_WITH_ALTERED_SEARCH_PATH As Long = &H8
Private Const INVALID_FILE_ATTRIBUTES As Long = -1
Private Const PELKART_WAIT_STEP_MS As Long = 250   ' between two pollings of PelkartWaitForCard and PelkartWaitForNoCard
Private Const PELKART_PATH_CHARS As Long = 32768   ' the longest path Windows gives, and its NUL

' The file the last PelkartLoad was at when it returned: PelkartLoadMessage
' names it. Beside it, for a Pelkart.dll that Windows could not bind (127)
' or load (193), the felica.dll it took ("": one on Windows' search path);
' a felica.dll that a failed load loaded and Windows would not unload; the
' felica.dll loaded already where another was named (-102); and each web
' address read as the folder this PC syncs it to (address, Tab, folder, Lf).
Private lastLoadFile As String
Private lastBoundReader As String
Private lastLeftLoaded As String
Private lastOtherReader As String
Private lastSynced As String

' PelkartLoad's results that are not Windows errors (a load never gives a
' negative one).
Private Const PELKART_LOAD_NO_REASON As Long = -1      ' Windows failed and gave no reason
Private Const PELKART_LOAD_NO_FOLDER As Long = -100    ' no folder given: a workbook never saved has no Path
Private Const PELKART_LOAD_WEB_ADDRESS As Long = -101  ' a web address (OneDrive, SharePoint) no folder on this PC syncs
Private Const PELKART_LOAD_OTHER_READER As Long = -102 ' another felica.dll is loaded: Windows keeps it until Office closes

' Where the OneDrive sync client records, for the user, each folder it
' syncs to this PC (a personal OneDrive, OneDrive for Business, a SharePoint
' library): a key per root, with its web address (UrlNamespace, ending in
' "/") and its local folder (MountPoint).
Private Const HKEY_CURRENT_USER As Long = &H80000001
Private Const KEY_READ As Long = &H20019
Private Const REG_SZ As Long = 1
Private Const SYNC_ROOTS As String = "Software\SyncEngines\Providers\OneDrive"
Private Const PELKART_KEY_CHARS As Long = 256      ' the longest key name, and its NUL

' ---- Loading Pelkart.dll -------------------------------------------------

' Loads Pelkart.dll from the Pelkart package in folder: folder\x64\Pelkart.dll
' in 64-bit Office, folder\x86\Pelkart.dll in 32-bit Office and VB6. Call it
' once before any other Pelkart function, for example in Workbook_Open:
'
'     PelkartLoad ThisWorkbook.Path          ' Excel
'     PelkartLoad CurrentProject.Path        ' Access
'     PelkartLoad App.Path                   ' VB6
'
' A Declare finds its DLL through Windows' search order, which does not
' include the workbook's folder, and Pelkart.dll's own import of the reader
' library felica.dll is looked for in that same order. PelkartLoad loads
' Pelkart.dll by its full path so that the felica.dll beside it is taken
' first (else the one of the reader's software, Sony's, on the PATH); after
' it, every function of this module finds Pelkart.dll whatever the current
' directory.
'
' Where Windows finds no felica.dll at all (no Sony software: 126), or only
' one of the other bitness (193: Sony's software installs a 32-bit
' felica.dll, which 64-bit Office cannot load), PelkartLoad loads the
' package's own reader library, folder\pcsc\x64\felica.dll or
' folder\pcsc\x86\felica.dll, and then Pelkart.dll, which binds to it: any
' PC/SC reader that reads FeliCa works so, Sony's PaSoRi included, without
' a second argument.
'
' readerFolder names the reader library to take instead, whatever Windows
' would find: the package's pcsc folder, or its simulator folder to work
' without a reader. Its x86\felica.dll or x64\felica.dll is loaded first, and
' Pelkart.dll binds to it:
'
'     PelkartLoad ThisWorkbook.Path, ThisWorkbook.Path & "\simulator"
'
' Windows keeps the first felica.dll it loads until Office closes, and
' Pelkart.dll stays bound to it: where another felica.dll than the one named
' is loaded already (by an earlier PelkartLoad, or one a failed load could
' not unload), PelkartLoad changes nothing and returns -102; Office must
' restart. The paths are compared as Windows compares them: in any case, "/"
' as "\", trailing separators ignored. Without readerFolder, a Pelkart.dll
' loaded already is success, whatever it is bound to.
'
' A folder in OneDrive or SharePoint that this PC syncs (Documents, with
' OneDrive's folder backup) gives ThisWorkbook.Path as a web address: for
' an argument holding "://", PelkartLoad reads the folder OneDrive syncs it
' to from the registry (see PelkartSyncedFolder) and loads from there.
'
' Pelkart.dll and the felica.dll named are looked for before anything is
' loaded, and a felica.dll loaded for a Pelkart.dll that then fails is
' unloaded: a call that fails leaves nothing behind that a later call would
' bind to unawares.
'
' Returns PELKART_LOADED (0) when Pelkart.dll is loaded, also when it
' already was (then nothing changes: the first load of a session holds until
' Office closes). Before asking Windows to load anything: -100 for an empty
' folder (the Path of a workbook never saved), -101 for a web address no
' folder on this PC syncs, -102 for a reader library named while another
' felica.dll is loaded. Otherwise the Windows error: 2 or 3 (no such file or
' folder), 5 (access denied: a blocked download, or a folder you may not
' read), 126 (no felica.dll: neither Sony's software nor the package's pcsc
' folder), 127 (a felica.dll that is not the reader library Pelkart
' expects), 193 (a DLL of the other bitness: Pelkart.dll, the package's
' felica.dll, or Sony's with no pcsc folder to take instead), 123 or 161
' (not a path Windows can use), or another Windows error as it is; -1 if
' Windows gave no reason. For any of them PelkartLoadMessage says which file
' and what to do. PelkartReaderLibrary says which felica.dll was bound.
Public Function PelkartLoad(ByVal folder As String, Optional ByVal readerFolder As String = "") As Long
    Dim place As String, reader As String, pelkartFile As String, readerFile As String, other As String
    Dim firstError As Long
    place = folder
    reader = readerFolder   ' (a copy: some Basic dialects cannot measure an omitted Optional)
    lastBoundReader = ""
    lastLeftLoaded = ""
    lastOtherReader = ""
    lastSynced = ""
    PelkartLoad = PelkartFolderProblem(place)
    If PelkartLoad = PELKART_LOADED And Len(reader) > 0 Then PelkartLoad = PelkartFolderProblem(reader)
    If PelkartLoad <> PELKART_LOADED Then Exit Function
    If Len(reader) > 0 Then
        ' Pelkart.dll binds to a felica.dll loaded already, whatever is named.
        readerFile = PelkartArchPath(reader, "felica.dll")
        other = PelkartReaderLibrary()
        If Len(other) > 0 And Not PelkartSamePath(other, readerFile) Then
            lastLoadFile = readerFile
            lastOtherReader = other
            PelkartLoad = PELKART_LOAD_OTHER_READER
            Exit Function
        End If
    End If
    If KernelModuleHandle(StrPtr("Pelkart.dll")) <> 0 Then
        lastLoadFile = "Pelkart.dll"
        Exit Function
    End If
    pelkartFile = PelkartArchPath(place, "Pelkart.dll")
    PelkartLoad = PelkartFindFile(pelkartFile)
    If PelkartLoad <> PELKART_LOADED Then Exit Function
    If Len(reader) > 0 Then
        PelkartLoad = PelkartFindFile(readerFile)
        If PelkartLoad <> PELKART_LOADED Then Exit Function
    Else
        PelkartLoad = PelkartBind(pelkartFile)
        If PelkartLoad <> 126 And PelkartLoad <> 193 Then Exit Function
        ' No felica.dll for it, or only one of the other bitness: the
        ' package's PC/SC reader library, where there is one.
        firstError = PelkartLoad
        readerFile = PelkartArchPath(PelkartWithoutSlash(place) & "\pcsc", "felica.dll")
        PelkartLoad = PelkartFindFile(readerFile)
        If PelkartLoad = 2 Or PelkartLoad = 3 Then
            lastLoadFile = pelkartFile   ' no pcsc folder: still Pelkart.dll's 126 or 193
            PelkartLoad = firstError
        End If
        If PelkartLoad <> PELKART_LOADED Then Exit Function
    End If
    PelkartLoad = PelkartLoadReader(readerFile, pelkartFile)
End Function

' The full path of the reader library felica.dll that Pelkart.dll is bound
' to (Sony's, the package's pcsc or simulator one, ...), or "" while none is
' loaded.
Public Function PelkartReaderLibrary() As String
#If VBA7 Then
    Dim reader As LongPtr
#Else
    Dim reader As Long
#End If
    Dim buffer As String, length As Long
    reader = KernelModuleHandle(StrPtr("felica.dll"))
    If reader = 0 Then Exit Function
    buffer = String$(PELKART_PATH_CHARS, vbNullChar)
    length = KernelModuleFileName(reader, StrPtr(buffer), PELKART_PATH_CHARS)
    If length > 0 And length < PELKART_PATH_CHARS Then PelkartReaderLibrary = Left$(buffer, length)
End Function

' What PelkartLoad's result means, naming the file and the cure; after a
' successful load, also the reader library Pelkart.dll is bound to.
Public Function PelkartLoadMessage(ByVal loadResult As Long, Optional ByVal japanese As Boolean = False) As String
    Dim message As String, reader As String, pairs As Variant, pair As Variant, i As Long, readAs As String
    Select Case loadResult
        Case PELKART_LOADED
            message = PelkartLoadWords("loaded", japanese)
            reader = PelkartReaderLibrary()
            If Len(reader) > 0 Then
                If Not japanese Then message = message & " "
                message = message & PelkartLoadWords("loaded_reader", japanese)
            End If
        Case PELKART_LOAD_NO_FOLDER
            message = PelkartLoadWords("no_folder", japanese)
        Case PELKART_LOAD_WEB_ADDRESS
            message = PelkartLoadWords("web_address", japanese)
        Case PELKART_LOAD_OTHER_READER
            message = PelkartLoadWords("other_reader", japanese)
            If PelkartIsLoaded() Then
                If Not japanese Then message = message & " "
                message = message & PelkartLoadWords("other_reader_until", japanese)
            End If
        Case 2, 3
            If PelkartIsReaderLibrary(lastLoadFile) Then
                message = PelkartLoadWords("no_reader_file", japanese)
            Else
                message = PelkartLoadWords("no_pelkart_file", japanese)
            End If
        Case 5
            message = PelkartLoadWords("denied", japanese)
        Case 126
            If PelkartIsReaderLibrary(lastLoadFile) Then
                message = PelkartLoadWords("reader_needs_dll", japanese)
            Else
                message = PelkartLoadWords("no_reader_library", japanese)
            End If
        Case 127
            If PelkartIsReaderLibrary(lastLoadFile) Then
                message = PelkartLoadWords("reader_127", japanese)
            Else
                reader = lastBoundReader
                If Len(reader) = 0 Then
                    reader = PelkartLoadWords("search_path", japanese)
                End If
                message = PelkartLoadWords("pelkart_127", japanese)
            End If
        Case 193
            If PelkartIsReaderLibrary(lastLoadFile) Then
                message = PelkartLoadWords("reader_193", japanese)
            ElseIf Len(lastBoundReader) > 0 Then
                ' A felica.dll of this Office's bitness was loaded: Pelkart.dll is not.
                message = PelkartLoadWords("pelkart_193", japanese)
            Else
                ' Pelkart.dll, or the felica.dll found for it, with no pcsc folder to take instead.
                message = PelkartLoadWords("either_193", japanese)
                If PelkartBits() = "64" Then
                    If Not japanese Then message = message & " "
                    message = message & PelkartLoadWords("sony_193", japanese)
                End If
                If Not japanese Then message = message & " "
                message = message & PelkartLoadWords("pcsc_193", japanese)
            End If
        Case 123, 161
            message = PelkartLoadWords("bad_path", japanese)
        Case Else
            message = PelkartLoadWords("windows_error", japanese)
    End Select
    If loadResult <> PELKART_LOADED And Len(lastLeftLoaded) > 0 Then
        If Not japanese Then message = message & " "
        message = message & PelkartLoadWords("stays_loaded", japanese)
    End If
    message = Replace(message, "{file}", lastLoadFile)
    message = Replace(message, "{folder}", PelkartFolderOf(lastLoadFile))
    message = Replace(message, "{pcsc}", PelkartFolderOf(PelkartFolderOf(lastLoadFile)) & "\pcsc")
    message = Replace(message, "{bits}", PelkartBits())
    message = Replace(message, "{arch}", PelkartArch())
    message = Replace(message, "{code}", CStr(loadResult))
    message = Replace(message, "{left}", lastLeftLoaded)
    message = Replace(message, "{other}", lastOtherReader)
    message = Replace(message, "{reader}", reader)
    ' A failure in a folder read from a web address: which address it came
    ' from, and (for Windows' errors) to keep the files on this PC.
    If loadResult <> PELKART_LOADED And Len(lastSynced) > 0 Then
        pairs = Split(lastSynced, vbLf)
        For i = 0 To UBound(pairs)
            If Len(pairs(i)) > 0 Then
                pair = Split(pairs(i), vbTab)
                readAs = PelkartLoadWords("read_as", japanese)
                If Not japanese Then message = message & " "
                message = message & Replace(Replace(readAs, "{web}", pair(0)), "{synced}", pair(1))
            End If
        Next i
        If loadResult > 0 Or loadResult = PELKART_LOAD_NO_REASON Then
            If Not japanese Then message = message & " "
            message = message & PelkartLoadWords("keep_on_device", japanese)
        End If
    End If
    PelkartLoadMessage = message
End Function

' PelkartLoad's own failures, found before Windows is asked to load
' anything: no folder at all (a workbook never saved has no Path), or a web
' address (the Path of a workbook on OneDrive or SharePoint) that no folder
' on this PC syncs. A web address that one does becomes that folder.
Private Function PelkartFolderProblem(folder As String) As Long
    Dim synced As String
    lastLoadFile = folder
    If Len(Trim$(folder)) = 0 Then
        PelkartFolderProblem = PELKART_LOAD_NO_FOLDER
    ElseIf InStr(folder, "://") > 0 Then
        synced = PelkartSyncedFolder(folder)
        If Len(synced) = 0 Then
            PelkartFolderProblem = PELKART_LOAD_WEB_ADDRESS
        Else
            lastSynced = lastSynced & folder & vbTab & synced & vbLf
            folder = synced
        End If
    End If
End Function

' The folder on this PC that the OneDrive sync client keeps the web address
' in, or "" where it keeps it nowhere. Of the roots it records for the user
' (SYNC_ROOTS), the one whose UrlNamespace is the longest start of the
' address is taken (a library synced inside another root's folder comes
' before that root), in any case; the rest of the address becomes folders
' below its MountPoint. Both are compared with their %XX escapes decoded,
' and "\" in the address read as "/" (ThisWorkbook.Path & "\simulator"). A
' root without a MountPoint is passed over.
Private Function PelkartSyncedFolder(ByVal webAddress As String) As String
#If VBA7 Then
    Dim roots As LongPtr, root As LongPtr
#Else
    Dim roots As Long, root As Long
#End If
    Dim keyIndex As Long, keyName As String, keyChars As Long, wanted As String, rest As String
    Dim namespace As String, mountPoint As String, best As String, bestMount As String
    wanted = PelkartUnescape(Replace(webAddress, "\", "/"))
    If Right$(wanted, 1) <> "/" Then wanted = wanted & "/"
    If RegistryOpenKey(HKEY_CURRENT_USER, StrPtr(SYNC_ROOTS), 0, KEY_READ, roots) <> 0 Then Exit Function
    Do
        keyName = String$(PELKART_KEY_CHARS, vbNullChar)
        keyChars = PELKART_KEY_CHARS
        If RegistryEnumKey(roots, keyIndex, StrPtr(keyName), keyChars, 0, 0, 0, 0) <> 0 Then Exit Do
        keyName = Left$(keyName, keyChars)
        If RegistryOpenKey(roots, StrPtr(keyName), 0, KEY_READ, root) = 0 Then
            namespace = PelkartUnescape(PelkartRegistryText(root, "UrlNamespace"))
            mountPoint = PelkartRegistryText(root, "MountPoint")
            RegistryCloseKey root
            If Len(namespace) > 0 And Right$(namespace, 1) <> "/" Then namespace = namespace & "/"
            If Len(namespace) > Len(best) And Len(mountPoint) > 0 Then
                If LCase$(Left$(wanted, Len(namespace))) = LCase$(namespace) Then
                    best = namespace
                    bestMount = mountPoint
                End If
            End If
        End If
        keyIndex = keyIndex + 1
    Loop
    RegistryCloseKey roots
    If Len(best) = 0 Then Exit Function
    rest = Replace(PelkartWithoutSlash(Mid$(wanted, Len(best) + 1)), "/", "\")
    If Len(rest) = 0 Then
        PelkartSyncedFolder = bestMount
    Else
        PelkartSyncedFolder = PelkartWithoutSlash(bestMount) & "\" & rest
    End If
End Function

' A text value (REG_SZ) of an open registry key, or "" where it has none.
#If VBA7 Then
Private Function PelkartRegistryText(ByVal keyHandle As LongPtr, ByVal valueName As String) As String
#Else
Private Function PelkartRegistryText(ByVal keyHandle As Long, ByVal valueName As String) As String
#End If
    Dim buffer As String, valueType As Long, dataBytes As Long
    buffer = String$(PELKART_PATH_CHARS, vbNullChar)
    dataBytes = 2 * PELKART_PATH_CHARS
    If RegistryQueryValue(keyHandle, StrPtr(valueName), 0, valueType, StrPtr(buffer), dataBytes) <> 0 Then Exit Function
    If valueType <> REG_SZ Then Exit Function
    PelkartRegistryText = PelkartTrim(Left$(buffer, dataBytes \ 2))
End Function

' text with each %XX escape that spells a character in UTF-8 decoded (a
' Japanese folder name in a web address); any other "%" stays as it is.
Private Function PelkartUnescape(ByVal escaped As String) As String
    Dim at As Long, lead As Long, follow As Long, follows As Long, code As Long, k As Long, valid As Boolean
    at = 1
    Do While at <= Len(escaped)
        lead = PelkartEscapedByte(escaped, at)
        If lead < 0 Then
            PelkartUnescape = PelkartUnescape & Mid$(escaped, at, 1)
            at = at + 1
        Else
            ' The lead byte says how many bytes follow it, and the bits it holds.
            valid = True
            If lead < &H80 Then
                follows = 0: code = lead
            ElseIf lead >= &HC2 And lead < &HE0 Then
                follows = 1: code = lead And &H1F
            ElseIf lead >= &HE0 And lead < &HF0 Then
                follows = 2: code = lead And &HF
            ElseIf lead >= &HF0 And lead < &HF5 Then
                follows = 3: code = lead And &H7
            Else
                valid = False
            End If
            For k = 1 To follows
                If Not valid Then Exit For
                follow = PelkartEscapedByte(escaped, at + 3 * k)
                If follow < &H80 Or follow > &HBF Then valid = False Else code = code * 64 + (follow And &H3F)
            Next k
            ' Neither a longer form than needed, nor a surrogate, nor past U+10FFFF.
            If valid Then
                If (follows = 2 And code < &H800) Or (code >= &HD800& And code <= &HDFFF&) Or _
                   (follows = 3 And (code < &H10000 Or code > &H10FFFF)) Then valid = False
            End If
            If Not valid Then
                PelkartUnescape = PelkartUnescape & Mid$(escaped, at, 3)
                at = at + 3
            Else
                If code < &H10000 Then
                    PelkartUnescape = PelkartUnescape & ChrW(code)
                Else
                    code = code - &H10000
                    PelkartUnescape = PelkartUnescape & ChrW(&HD800& + code \ 1024) & ChrW(&HDC00& + (code And &H3FF))
                End If
                at = at + 3 * (follows + 1)
            End If
        End If
    Loop
End Function

' The byte a %XX escape at this place in text spells, or -1 where none is.
Private Function PelkartEscapedByte(ByVal escaped As String, ByVal at As Long) As Long
    PelkartEscapedByte = -1
    If Mid$(escaped, at, 1) <> "%" Or at + 2 > Len(escaped) Then Exit Function
    If InStr("0123456789ABCDEFabcdef", Mid$(escaped, at + 1, 1)) = 0 Then Exit Function
    If InStr("0123456789ABCDEFabcdef", Mid$(escaped, at + 2, 1)) = 0 Then Exit Function
    PelkartEscapedByte = PelkartHexValue(Mid$(escaped, at + 1, 2))
End Function

' Whether two paths name the same file as Windows reads them: in any case,
' "/" as "\", trailing separators ignored.
Private Function PelkartSamePath(ByVal one As String, ByVal other As String) As Boolean
    PelkartSamePath = LCase$(PelkartWithoutSlash(Replace(one, "/", "\"))) = _
        LCase$(PelkartWithoutSlash(Replace(other, "/", "\")))
End Function

' 0 where filePath is a file, else Windows' error (2 no such file, 3 no such
' folder). LoadLibraryEx says 126 for a missing file and for a missing
' felica.dll alike: every file is looked for first.
Private Function PelkartFindFile(ByVal filePath As String) As Long
    lastLoadFile = filePath
    If KernelFileAttributes(StrPtr(filePath)) <> INVALID_FILE_ATTRIBUTES Then Exit Function
    PelkartFindFile = Err.LastDllError
    If PelkartFindFile = 0 Then PelkartFindFile = PELKART_LOAD_NO_REASON
End Function

' Loads Pelkart.dll, which binds to a felica.dll; where that felica.dll lacks
' a function Pelkart.dll imports (127), notes which one it was: one loaded
' already, else the one beside Pelkart.dll, else one on the search path ("").
' Where a DLL is of the other bitness (193), notes a felica.dll loaded
' already: one this process loaded is of its bitness, so Pelkart.dll is not.
Private Function PelkartBind(ByVal pelkartFile As String) As Long
#If VBA7 Then
    Dim handle As LongPtr
#Else
    Dim handle As Long
#End If
    PelkartBind = PelkartLoadModule(pelkartFile, handle)
    If PelkartBind <> 127 And PelkartBind <> 193 Then Exit Function
    lastBoundReader = PelkartReaderLibrary()
    If Len(lastBoundReader) > 0 Or PelkartBind = 193 Then Exit Function
    If KernelFileAttributes(StrPtr(PelkartFolderOf(pelkartFile) & "\felica.dll")) <> INVALID_FILE_ATTRIBUTES Then
        lastBoundReader = PelkartFolderOf(pelkartFile) & "\felica.dll"
    End If
End Function

' Loads the felica.dll readerFile, then Pelkart.dll, which binds to it. Where
' Pelkart.dll fails, the felica.dll is unloaded again, so that no later load
' binds to it unawares; where Windows keeps it all the same, it is noted for
' PelkartLoadMessage. Both files have been found.
Private Function PelkartLoadReader(ByVal readerFile As String, ByVal pelkartFile As String) As Long
#If VBA7 Then
    Dim reader As LongPtr
#Else
    Dim reader As Long
#End If
    PelkartLoadReader = PelkartLoadModule(readerFile, reader)
    If PelkartLoadReader <> PELKART_LOADED Then Exit Function
    PelkartLoadReader = PelkartBind(pelkartFile)
    If PelkartLoadReader = PELKART_LOADED Then Exit Function
    KernelFreeLibrary reader
    If KernelModuleHandle(StrPtr(readerFile)) <> 0 Then lastLeftLoaded = readerFile
End Function

' Loads a DLL by its full path, so that Windows looks for the DLLs it needs
' beside it first; 0, or Windows' error (-1 for none).
#If VBA7 Then
Private Function PelkartLoadModule(ByVal filePath As String, handle As LongPtr) As Long
#Else
Private Function PelkartLoadModule(ByVal filePath As String, handle As Long) As Long
#End If
    lastLoadFile = filePath
    handle = KernelLoadLibraryEx(StrPtr(filePath), 0, LOAD_WITH_ALTERED_SEARCH_PATH)
    If handle <> 0 Then Exit Function
    PelkartLoadModule = Err.LastDllError
    If PelkartLoadModule = 0 Then PelkartLoadModule = PELKART_LOAD_NO_REASON
End Function

' folder\x64\fileName in 64-bit Office, folder\x86\fileName elsewhere.
Private Function PelkartArchPath(ByVal folder As String, ByVal fileName As String) As String
    PelkartArchPath = PelkartWithoutSlash(folder) & "\" & PelkartArch() & "\" & fileName
End Function

' folder without the separators it ends with.
Private Function PelkartWithoutSlash(ByVal folder As String) As String
    Do While Len(folder) > 0
        If Right$(folder, 1) <> "\" And Right$(folder, 1) <> "/" Then Exit Do
        folder = Left$(folder, Len(folder) - 1)
    Loop
    PelkartWithoutSlash = folder
End Function

Private Function PelkartArch() As String
#If Win64 Then
    PelkartArch = "x64"
#Else
    PelkartArch = "x86"
#End If
End Function

Private Function PelkartBits() As String
#If Win64 Then
    PelkartBits = "64"
#Else
    PelkartBits = "32"
#End If
End Function

' Whether filePath is a reader library's felica.dll (not Pelkart.dll).
Private Function PelkartIsReaderLibrary(ByVal filePath As String) As Boolean
    PelkartIsReaderLibrary = LCase$(Right$(filePath, 11)) = "\felica.dll" Or LCase$(filePath) = "felica.dll"
End Function

Private Function PelkartFolderOf(ByVal filePath As String) As String
    Dim slash As Long
    slash = InStrRev(filePath, "\")
    If slash > 0 Then PelkartFolderOf = Left$(filePath, slash - 1) Else PelkartFolderOf = filePath
End Function

' ---- Helpers -----------------------------------------------------------

' Whether Pelkart.dll is loaded (PelkartLoad has loaded it).
Private Function PelkartIsLoaded() As Boolean
    PelkartIsLoaded = KernelModuleHandle(StrPtr("Pelkart.dll")) <> 0
End Function

' The text in a buffer, up to its first NUL.
Public Function PelkartTrim(ByVal buffer As String) As String
    Dim nul As Long
    nul = InStr(buffer, vbNullChar)
    If nul > 0 Then PelkartTrim = Left$(buffer, nul - 1) Else PelkartTrim = buffer
End Function

' A short message for a result code, in English or Japanese.
Public Function PelkartMessage(ByVal resultCode As Long, Optional ByVal japanese As Boolean = False) As String
    PelkartMessage = Replace(PelkartResultWords(resultCode, japanese), "{number}", CStr(resultCode))
End Function

' Words for the reader library's last error (PelkartLastError, which is
' FelicaGetLastError: 1000 * kind + detail), in English or Japanese, naming
' the cure: every kind of the package's PC/SC reader library (101 to 117)
' while it is the reader library bound, and the reader simulator's numbers
' while the simulator is. A number of another reader library (Sony's) is
' given as it is: the same number means something else there.
'
'     rc = PelkartGetIDm(idm, pmm)
'     If rc <> PELKART_OK Then MsgBox PelkartMessage(rc) & vbCrLf & PelkartReaderMessage(PelkartLastError())
Public Function PelkartReaderMessage(ByVal lastError As Long, Optional ByVal japanese As Boolean = False) As String
    Dim kind As Long, detail As Long, words As String
    If lastError = PELKART_NOT_LOADED Then   ' PelkartLastError before PelkartLoad
        PelkartReaderMessage = PelkartMessage(PELKART_NOT_LOADED, japanese) & PelkartText(".", "\u3002", japanese)
        Exit Function
    End If
    kind = -1
    If lastError >= 0 Then
        kind = lastError \ 1000
        detail = lastError Mod 1000
    End If
    words = PelkartReaderWords(PelkartBoundLibrary(), kind, detail, japanese)
    words = Replace(words, "{detail}", CStr(detail))
    words = Replace(words, "{hex}", Right$("0" & Hex$(detail), 2))
    words = Replace(words, "{object}", CStr(detail \ 100))
    words = Replace(words, "{arch}", PelkartArch())
    PelkartReaderMessage = Replace(words, "{number}", CStr(lastError))
End Function

' Which reader library Pelkart.dll is bound to, by the functions of its own
' that it exports: "pcsc" (the package's PC/SC reader library), "simulator",
' "" for another (Sony's) or none.
Private Function PelkartBoundLibrary() As String
#If VBA7 Then
    Dim reader As LongPtr
#Else
    Dim reader As Long
#End If
    reader = KernelModuleHandle(StrPtr("felica.dll"))
    If reader = 0 Then Exit Function
    If KernelProcAddress(reader, "felica_sim_reset") <> 0 Then
        PelkartBoundLibrary = "simulator"
    ElseIf KernelProcAddress(reader, "felica_pcsc_describe_readers") <> 0 Then
        PelkartBoundLibrary = "pcsc"
    End If
End Function

' ---- BEGIN generated from messages/catalogue.toml: words
' The words for a result code, in English or Japanese ("" for a code the
' catalogue does not hold).
Private Function PelkartResultWords(ByVal resultCode As Long, ByVal japanese As Boolean) As String
    Dim english As String, escaped As String
    Select Case resultCode
        Case 1, 670
            english = "Success"
            escaped = "\u6210\u529F"
        Case -9
            english = "An argument outside its range: a block number 0 to 19, a system or service code 0 to 65535, 1 " & _
                "to 32 blocks within 0 to 255"
            escaped = "\u5F15\u6570\u304C\u7BC4\u56F2\u5916\u3067\u3059\uFF08\u30D6\u30ED\u30C3\u30AF\u756A\u53F7\u306F" & _
                " 0\uFF5E19\u3001\u30B7\u30B9\u30C6\u30E0\u30B3\u30FC\u30C9\u3068\u30B5\u30FC\u30D3\u30B9\u30B3\u30FC" & _
                "\u30C9\u306F 0\uFF5E65535\u3001\u30D6\u30ED\u30C3\u30AF\u306F 0\uFF5E255 " & _
                "\u306E\u7BC4\u56F2\u3067 1\uFF5E32 \u500B\uFF09"
        Case -10
            english = "The reader library could not be initialised"
            escaped = "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u3092\u521D\u671F\u5316\u3067\u304D\u307E" & _
                "\u305B\u3093\u3067\u3057\u305F"
        Case -11
            english = "The reader/writer could not be opened"
            escaped = "\u30EA\u30FC\u30C0\u30FC\uFF0F\u30E9\u30A4\u30BF\u30FC\u3092\u958B\u3051\u307E\u305B\u3093\u3067" & _
                "\u3057\u305F"
        Case -12
            english = "No card answered (is a card on the reader? In connected mode, was PelkartOpen called first?)"
            escaped = "\u30AB\u30FC\u30C9\u304C\u5FDC\u7B54\u3057\u307E\u305B\u3093\uFF08\u30AB\u30FC\u30C9\u304C\u30EA" & _
                "\u30FC\u30C0\u30FC\u306B\u7F6E\u304B\u308C\u3066\u3044\u308B\u304B\u3001\u63A5\u7D9A\u30E2\u30FC" & _
                "\u30C9\u3067\u306F\u5148\u306B PelkartOpen \u3092\u547C\u3093\u3060\u304B\u3092\u78BA\u8A8D\u3057" & _
                "\u3066\u304F\u3060\u3055\u3044\uFF09"
        Case -13
            english = "The reader/writer could not be closed"
            escaped = "\u30EA\u30FC\u30C0\u30FC\uFF0F\u30E9\u30A4\u30BF\u30FC\u3092\u9589\u3058\u3089\u308C\u307E\u305B" & _
                "\u3093\u3067\u3057\u305F"
        Case -14
            english = "The reader library could not be released"
            escaped = "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u3092\u89E3\u653E\u3067\u304D\u307E\u305B" & _
                "\u3093\u3067\u3057\u305F"
        Case -15
            english = "The card's blocks could not be read"
            escaped = "\u30AB\u30FC\u30C9\u306E\u30D6\u30ED\u30C3\u30AF\u3092\u8AAD\u307F\u53D6\u308C\u307E\u305B\u3093" & _
                "\u3067\u3057\u305F"
        Case -20
            english = "Pelkart.dll is not loaded: call PelkartLoad first, with the folder that holds the package's x86 " & _
                "and x64 folders (in Excel, PelkartLoad ThisWorkbook.Path), and check its result"
            escaped = "Pelkart.dll \u304C\u8AAD\u307F\u8FBC\u307E\u308C\u3066\u3044\u307E\u305B\u3093\u3002\u5148\u306B" & _
                " PelkartLoad \u3092\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u306E x86 " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u3068 x64 \u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u3042\u308B\u30D5\u30A9" & _
                "\u30EB\u30C0\u30FC\u3092\u6E21\u3057\u3066\u547C\u3073\u3001\u305D\u306E\u623B\u308A\u5024\u3092" & _
                "\u78BA\u304B\u3081\u3066\u304F\u3060\u3055\u3044\uFF08Excel \u306A\u3089 PelkartLoad " & _
                "ThisWorkbook.Path\uFF09"
        Case Else
            english = "Unknown result code {number}"
            escaped = "\u4E0D\u660E\u306A\u7D50\u679C\u30B3\u30FC\u30C9 {number}"
    End Select
    PelkartResultWords = PelkartText(english, escaped, japanese)
End Function

' The words for a reader library's error, 1000 * kind + detail, while library
' ("pcsc", "simulator" or another) is the reader library bound: the first
' entry of the catalogue that fits, {reason} filled in; the words for a number
' of no library known here where none fits.
Private Function PelkartReaderWords(ByVal library As String, ByVal kind As Long, ByVal detail As Long, _
                                    ByVal japanese As Boolean) As String
    Dim english As String, escaped As String, reason As String
    If detail Mod 100 = 1 Then
        english = "status 6A 81, function not supported"
        escaped = "\u30B9\u30C6\u30FC\u30BF\u30B9 6A 81\u3001\u6A5F\u80FD\u304C\u30B5\u30DD\u30FC\u30C8\u3055\u308C" & _
            "\u3066\u3044\u307E\u305B\u3093"
    ElseIf detail Mod 100 = 2 Then
        english = "status 67 00, wrong length"
        escaped = "\u30B9\u30C6\u30FC\u30BF\u30B9 67 00\u3001\u9577\u3055\u304C\u6B63\u3057\u304F\u3042\u308A\u307E" & _
            "\u305B\u3093"
    ElseIf detail Mod 100 = 3 Then
        english = "status 63 00, no information given"
        escaped = "\u30B9\u30C6\u30FC\u30BF\u30B9 63 00\u3001\u60C5\u5831\u304C\u8FD4\u3055\u308C\u307E\u305B\u3093" & _
            "\u3067\u3057\u305F"
    ElseIf detail Mod 100 = 4 Then
        english = "status 64 01, no answer"
        escaped = "\u30B9\u30C6\u30FC\u30BF\u30B9 64 01\u3001\u5FDC\u7B54\u304C\u3042\u308A\u307E\u305B\u3093\u3067" & _
            "\u3057\u305F"
    ElseIf detail Mod 100 = 9 Then
        english = "another status"
        escaped = "\u305D\u306E\u307B\u304B\u306E\u30B9\u30C6\u30FC\u30BF\u30B9"
    End If
    reason = PelkartText(english, escaped, japanese)
    english = "": escaped = ""
    If kind = 0 And (detail = 0) Then
        english = "The reader library reports no error."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u306F\u30A8\u30E9\u30FC\u3092\u5831\u544A" & _
            "\u3057\u3066\u3044\u307E\u305B\u3093\u3002"
    ElseIf library = "pcsc" And kind = 101 And (detail = 29) Then
        english = "The Windows Smart Card service (PC/SC) is not running: plug the reader in, which starts it, or " & _
            "start ""Smart Card"" in Services."
        escaped = "Windows \u306E\u30B9\u30DE\u30FC\u30C8 \u30AB\u30FC\u30C9 " & _
            "\u30B5\u30FC\u30D3\u30B9\uFF08PC/SC\uFF09\u304C\u52D5\u3044\u3066\u3044\u307E\u305B\u3093\u3002\u30EA" & _
            "\u30FC\u30C0\u30FC\u3092\u63A5\u7D9A\u3059\u308B\u304B\uFF08\u63A5\u7D9A\u3059\u308B\u3068\u30B5" & _
            "\u30FC\u30D3\u30B9\u304C\u59CB\u307E\u308A\u307E\u3059\uFF09\u3001[\u30B5\u30FC\u30D3\u30B9] " & _
            "\u3067\u300CSmart Card\u300D\u3092\u958B\u59CB\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 101 And (detail = 30) Then
        english = "The Windows Smart Card service (PC/SC) has stopped: unplug the reader and plug it in again, or " & _
            "restart ""Smart Card"" in Services."
        escaped = "Windows \u306E\u30B9\u30DE\u30FC\u30C8 \u30AB\u30FC\u30C9 " & _
            "\u30B5\u30FC\u30D3\u30B9\uFF08PC/SC\uFF09\u304C\u505C\u6B62\u3057\u307E\u3057\u305F\u3002\u30EA\u30FC" & _
            "\u30C0\u30FC\u3092\u629C\u3044\u3066\u5DEE\u3057\u76F4\u3059\u304B\u3001[\u30B5\u30FC\u30D3\u30B9" & _
            "] \u3067\u300CSmart Card\u300D\u3092\u518D\u8D77\u52D5\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 101 Then
        english = "PC/SC is not available on this PC (PC/SC code 0x801000{hex}): restart the Smart Card service, " & _
            "or Windows."
        escaped = "\u3053\u306E PC \u3067\u306F PC/SC \u304C\u4F7F\u3048\u307E\u305B\u3093\uFF08PC/SC " & _
            "\u306E\u30B3\u30FC\u30C9 0x801000{hex}\uFF09\u3002\u30B9\u30DE\u30FC\u30C8 \u30AB\u30FC\u30C9 " & _
            "\u30B5\u30FC\u30D3\u30B9\u304B Windows \u3092\u518D\u8D77\u52D5\u3057\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002"
    ElseIf library = "pcsc" And kind = 102 Then
        english = "No card reader is connected: plug it in, or install its driver."
        escaped = "\u30AB\u30FC\u30C9\u30EA\u30FC\u30C0\u30FC\u304C\u63A5\u7D9A\u3055\u308C\u3066\u3044\u307E\u305B" & _
            "\u3093\u3002\u30EA\u30FC\u30C0\u30FC\u3092\u63A5\u7D9A\u3059\u308B\u304B\u3001\u305D\u306E\u30C9" & _
            "\u30E9\u30A4\u30D0\u30FC\u3092\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u3057\u3066\u304F\u3060\u3055" & _
            "\u3044\u3002"
    ElseIf library = "pcsc" And kind = 103 Then
        english = "No reader's name contains the text of the environment variable PELKART_READER ({detail} readers " & _
            "are connected): change PELKART_READER, or clear it to take any reader."
        escaped = "\u74B0\u5883\u5909\u6570 PELKART_READER \u306E\u6587\u5B57\u5217\u3092\u540D\u524D\u306B\u542B\u3080" & _
            "\u30EA\u30FC\u30C0\u30FC\u304C\u3042\u308A\u307E\u305B\u3093\uFF08\u63A5\u7D9A\u3055\u308C\u3066" & _
            "\u3044\u308B\u30EA\u30FC\u30C0\u30FC\u306F {detail} \u53F0\uFF09\u3002PELKART_READER " & _
            "\u3092\u5909\u3048\u308B\u304B\u3001\u524A\u9664\u3057\u3066\u3069\u306E\u30EA\u30FC\u30C0\u30FC" & _
            "\u3067\u3082\u4F7F\u3048\u308B\u3088\u3046\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 104 And (detail = 1) Then
        english = "The card on the reader is not a FeliCa card: put a FeliCa card (a transit card, for example) on " & _
            "the reader."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u4E0A\u306E\u30AB\u30FC\u30C9\u306F FeliCa " & _
            "\u30AB\u30FC\u30C9\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002FeliCa " & _
            "\u30AB\u30FC\u30C9\uFF08\u4EA4\u901A\u7CFB IC \u30AB\u30FC\u30C9\u306A\u3069\uFF09\u3092\u7F6E\u3044" & _
            "\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 104 Then
        english = "There is no card on the reader: put the card on the reader."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u306B\u30AB\u30FC\u30C9\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30AB" & _
            "\u30FC\u30C9\u3092\u30EA\u30FC\u30C0\u30FC\u306B\u7F6E\u3044\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 105 Then
        english = "The card was taken off during the read: hold it still on the reader and try again."
        escaped = "\u8AAD\u307F\u53D6\u308A\u306E\u9014\u4E2D\u3067\u30AB\u30FC\u30C9\u304C\u96E2\u308C\u307E\u3057" & _
            "\u305F\u3002\u30AB\u30FC\u30C9\u3092\u30EA\u30FC\u30C0\u30FC\u306B\u7F6E\u3044\u305F\u307E\u307E" & _
            "\u52D5\u304B\u3055\u305A\u3001\u3082\u3046\u4E00\u5EA6\u8A66\u3057\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002"
    ElseIf library = "pcsc" And kind = 106 Then
        english = "Another program holds the reader: close it (a reader tool, another workbook) and try again."
        escaped = "\u307B\u304B\u306E\u30D7\u30ED\u30B0\u30E9\u30E0\u304C\u30EA\u30FC\u30C0\u30FC\u3092\u4F7F\u3063" & _
            "\u3066\u3044\u307E\u3059\u3002\u305D\u306E\u30D7\u30ED\u30B0\u30E9\u30E0\uFF08\u30EA\u30FC\u30C0" & _
            "\u30FC\u306E\u30C4\u30FC\u30EB\u3084\u5225\u306E\u30D6\u30C3\u30AF\u306A\u3069\uFF09\u3092\u9589" & _
            "\u3058\u3066\u3001\u3082\u3046\u4E00\u5EA6\u8A66\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 107 And (detail = &HA6&) Then
        english = "The card has no such service: it is not a card of the kind Pelkart reads (a stored-fare transit " & _
            "card)."
        escaped = "\u30AB\u30FC\u30C9\u306B\u305D\u306E\u30B5\u30FC\u30D3\u30B9\u304C\u3042\u308A\u307E\u305B\u3093" & _
            "\u3002Pelkart \u304C\u8AAD\u3080\u7A2E\u985E\u306E\u30AB\u30FC\u30C9\uFF08\u4EA4\u901A\u7CFB IC " & _
            "\u30AB\u30FC\u30C9\uFF09\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002"
    ElseIf library = "pcsc" And kind = 107 And (detail = &HA8&) Then
        english = "The card has no such block: it keeps fewer blocks than a transit card. Read single blocks " & _
            "(PelkartReadRecord) to find those it has."
        escaped = "\u30AB\u30FC\u30C9\u306B\u305D\u306E\u30D6\u30ED\u30C3\u30AF\u304C\u3042\u308A\u307E\u305B\u3093" & _
            "\u3002\u3053\u306E\u30AB\u30FC\u30C9\u306E\u30D6\u30ED\u30C3\u30AF\u306F\u4EA4\u901A\u7CFB IC " & _
            "\u30AB\u30FC\u30C9\u3088\u308A\u5C11\u306A\u3044\u306E\u3067\u30011 " & _
            "\u30D6\u30ED\u30C3\u30AF\u305A\u3064\u8AAD\u3093\u3067\uFF08PelkartReadRecord\uFF09\u3001\u3042\u308B" & _
            "\u30D6\u30ED\u30C3\u30AF\u3092\u78BA\u304B\u3081\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 107 And (detail = &HA2&) Then
        english = "The card refused the number of blocks asked for: put it back on the reader and try again; if it " & _
            "persists, this card cannot be read this way."
        escaped = "\u30AB\u30FC\u30C9\u304C\u3001\u8981\u6C42\u3057\u305F\u30D6\u30ED\u30C3\u30AF\u6570\u306E\u8AAD" & _
            "\u307F\u53D6\u308A\u3092\u62D2\u5426\u3057\u307E\u3057\u305F\u3002\u30AB\u30FC\u30C9\u3092\u7F6E" & _
            "\u304D\u76F4\u3057\u3066\u3001\u3082\u3046\u4E00\u5EA6\u8A66\u3057\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002\u7D9A\u304F\u5834\u5408\u3001\u3053\u306E\u30AB\u30FC\u30C9\u306F\u3053\u306E\u65B9\u6CD5" & _
            "\u3067\u306F\u8AAD\u3081\u307E\u305B\u3093\u3002"
    ElseIf library = "pcsc" And kind = 107 Then
        english = "The card refused the command (status flag 2 = {hex}): put it back on the reader and try again; " & _
            "if it persists, this card cannot be read with Pelkart."
        escaped = "\u30AB\u30FC\u30C9\u304C\u30B3\u30DE\u30F3\u30C9\u3092\u62D2\u5426\u3057\u307E\u3057\u305F\uFF08" & _
            "\u30B9\u30C6\u30FC\u30BF\u30B9\u30D5\u30E9\u30B0 2 = " & _
            "{hex}\uFF09\u3002\u30AB\u30FC\u30C9\u3092\u7F6E\u304D\u76F4\u3057\u3066\u3001\u3082\u3046\u4E00\u5EA6" & _
            "\u8A66\u3057\u3066\u304F\u3060\u3055\u3044\u3002\u7D9A\u304F\u5834\u5408\u3001\u3053\u306E\u30AB" & _
            "\u30FC\u30C9\u306F Pelkart \u3067\u306F\u8AAD\u3081\u307E\u305B\u3093\u3002"
    ElseIf library = "pcsc" And kind = 108 And (detail = &H82&) Then
        english = "The card has no such service (the reader found no such file, status 6A 82): it is not a card of " & _
            "the kind Pelkart reads (a stored-fare transit card)."
        escaped = "\u30AB\u30FC\u30C9\u306B\u305D\u306E\u30B5\u30FC\u30D3\u30B9\u304C\u3042\u308A\u307E\u305B\u3093" & _
            "\uFF08\u30EA\u30FC\u30C0\u30FC\u304C\u305D\u306E\u30D5\u30A1\u30A4\u30EB\u3092\u898B\u3064\u3051" & _
            "\u3089\u308C\u307E\u305B\u3093\u3067\u3057\u305F\u3002\u30B9\u30C6\u30FC\u30BF\u30B9 6A " & _
            "82\uFF09\u3002Pelkart \u304C\u8AAD\u3080\u7A2E\u985E\u306E\u30AB\u30FC\u30C9\uFF08\u4EA4\u901A\u7CFB" & _
            " IC \u30AB\u30FC\u30C9\uFF09\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002"
    ElseIf library = "pcsc" And kind = 108 Then
        english = "The reader refused the command (status word ending {hex}): its driver does not let programs " & _
            "send FeliCa commands. Install the reader maker's latest driver."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u304C\u30B3\u30DE\u30F3\u30C9\u3092\u62D2\u5426\u3057\u307E\u3057\u305F" & _
            "\uFF08\u30B9\u30C6\u30FC\u30BF\u30B9\u30EF\u30FC\u30C9\u306E\u672B\u5C3E " & _
            "{hex}\uFF09\u3002\u30C9\u30E9\u30A4\u30D0\u30FC\u304C FeliCa " & _
            "\u306E\u30B3\u30DE\u30F3\u30C9\u3092\u901A\u3057\u3066\u3044\u307E\u305B\u3093\u3002\u30EA\u30FC" & _
            "\u30C0\u30FC\u306E\u30E1\u30FC\u30AB\u30FC\u306E\u6700\u65B0\u306E\u30C9\u30E9\u30A4\u30D0\u30FC" & _
            "\u3092\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 109 Then
        english = "The reader could not reach the card, or the card's answer reached it damaged by a CRC, " & _
            "collision, parity or framing error (reader status {hex}): hold the card still on the reader and " & _
            "try again."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u304C\u30AB\u30FC\u30C9\u3068\u901A\u4FE1\u3067\u304D\u306A\u304B\u3063" & _
            "\u305F\u304B\u3001\u30AB\u30FC\u30C9\u306E\u5FDC\u7B54\u304C\u58CA\u308C\u3066\u5C4A\u304D\u307E" & _
            "\u3057\u305F\uFF08\u30EA\u30FC\u30C0\u30FC\u306E\u30B9\u30C6\u30FC\u30BF\u30B9 " & _
            "{hex}\u3002CRC\u3001\u885D\u7A81\u3001\u30D1\u30EA\u30C6\u30A3\u3001\u30D5\u30EC\u30FC\u30E0\u306E" & _
            "\u3044\u305A\u308C\u304B\u306E\u8AA4\u308A\uFF09\u3002\u30AB\u30FC\u30C9\u3092\u30EA\u30FC\u30C0" & _
            "\u30FC\u306B\u7F6E\u3044\u305F\u307E\u307E\u52D5\u304B\u3055\u305A\u3001\u3082\u3046\u4E00\u5EA6" & _
            "\u8A66\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 110 And (detail = 4) Then
        english = "A card other than the one being read answered: keep a single card on the reader while it is " & _
            "read."
        escaped = "\u8AAD\u307F\u53D6\u308A\u4E2D\u306E\u30AB\u30FC\u30C9\u3068\u306F\u5225\u306E\u30AB\u30FC\u30C9" & _
            "\u304C\u5FDC\u7B54\u3057\u307E\u3057\u305F\u3002\u8AAD\u307F\u53D6\u308A\u306E\u9593\u306F\u3001" & _
            "\u30EA\u30FC\u30C0\u30FC\u306B\u30AB\u30FC\u30C9\u3092 1 " & _
            "\u679A\u3060\u3051\u7F6E\u3044\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 110 Then
        english = "The card or the reader answered in a form that does not fit (check {detail}): try again; if it " & _
            "persists, this reader speaks FeliCa in a way Pelkart's reader library does not know: use " & _
            "another reader, or the reader maker's software."
        escaped = "\u30AB\u30FC\u30C9\u304B\u30EA\u30FC\u30C0\u30FC\u306E\u5FDC\u7B54\u304C\u3001\u6C7A\u307E\u3063" & _
            "\u305F\u5F62\u5F0F\u306B\u5408\u3044\u307E\u305B\u3093\uFF08\u30C1\u30A7\u30C3\u30AF " & _
            "{detail}\uFF09\u3002\u3082\u3046\u4E00\u5EA6\u8A66\u3057\u3066\u304F\u3060\u3055\u3044\u3002\u7D9A" & _
            "\u304F\u5834\u5408\u3001\u3053\u306E\u30EA\u30FC\u30C0\u30FC\u306F Pelkart " & _
            "\u306E\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u304C\u77E5\u3089\u306A\u3044\u65B9" & _
            "\u6CD5\u3067 FeliCa \u3092\u6271\u3063\u3066\u3044\u307E\u3059\u3002\u5225\u306E\u30EA\u30FC\u30C0" & _
            "\u30FC\u304B\u3001\u30EA\u30FC\u30C0\u30FC\u306E\u30E1\u30FC\u30AB\u30FC\u306E\u30BD\u30D5\u30C8" & _
            "\u30A6\u30A7\u30A2\u3092\u4F7F\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 111 Then
        english = "The card did not answer: hold it still on the reader and try again."
        escaped = "\u30AB\u30FC\u30C9\u304C\u5FDC\u7B54\u3057\u307E\u305B\u3093\u3067\u3057\u305F\u3002\u30AB\u30FC" & _
            "\u30C9\u3092\u30EA\u30FC\u30C0\u30FC\u306B\u7F6E\u3044\u305F\u307E\u307E\u52D5\u304B\u3055\u305A" & _
            "\u3001\u3082\u3046\u4E00\u5EA6\u8A66\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 112 Then
        english = "PC/SC failed (code 0x801000{hex}): unplug the reader, plug it in again and try again."
        escaped = "PC/SC \u3067\u30A8\u30E9\u30FC\u304C\u8D77\u304D\u307E\u3057\u305F\uFF08\u30B3\u30FC\u30C9 " & _
            "0x801000{hex}\uFF09\u3002\u30EA\u30FC\u30C0\u30FC\u3092\u629C\u3044\u3066\u5DEE\u3057\u76F4\u3057" & _
            "\u3001\u3082\u3046\u4E00\u5EA6\u8A66\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 113 Then
        english = "The reader was unplugged: plug it back in and try again."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u304C\u53D6\u308A\u5916\u3055\u308C\u307E\u3057\u305F\u3002\u30EA\u30FC" & _
            "\u30C0\u30FC\u3092\u63A5\u7D9A\u3057\u76F4\u3057\u3066\u3001\u3082\u3046\u4E00\u5EA6\u8A66\u3057" & _
            "\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 114 And (detail = 1) Then
        english = "The reader library is not initialized: call PelkartOpen first (the PelkartGet... functions open " & _
            "by themselves)."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u304C\u521D\u671F\u5316\u3055\u308C\u3066" & _
            "\u3044\u307E\u305B\u3093\u3002\u5148\u306B PelkartOpen " & _
            "\u3092\u547C\u3093\u3067\u304F\u3060\u3055\u3044\uFF08PelkartGet... " & _
            "\u306E\u95A2\u6570\u306F\u81EA\u5206\u3067\u958B\u304D\u307E\u3059\uFF09\u3002"
    ElseIf library = "pcsc" And kind = 114 And (detail = 2) Then
        english = "The reader is not open: call PelkartOpen first, and PelkartClose only after the last read."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u304C\u958B\u304B\u308C\u3066\u3044\u307E\u305B\u3093\u3002\u5148\u306B" & _
            " PelkartOpen \u3092\u547C\u3073\u3001PelkartClose " & _
            "\u306F\u6700\u5F8C\u306E\u8AAD\u307F\u53D6\u308A\u306E\u5F8C\u306B\u547C\u3093\u3067\u304F\u3060" & _
            "\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 114 And (detail = 3) Then
        english = "No card was found on this connection before the read: put the card on the reader and read again."
        escaped = "\u3053\u306E\u63A5\u7D9A\u3067\u306F\u3001\u8AAD\u307F\u53D6\u308A\u306E\u524D\u306B\u30AB\u30FC" & _
            "\u30C9\u304C\u898B\u3064\u304B\u3063\u3066\u3044\u307E\u305B\u3093\u3002\u30AB\u30FC\u30C9\u3092" & _
            "\u30EA\u30FC\u30C0\u30FC\u306B\u7F6E\u3044\u3066\u3001\u3082\u3046\u4E00\u5EA6\u8AAD\u307F\u53D6" & _
            "\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 115 And (detail = 7) Then
        english = "The card on the reader is not the one that was found before the read: keep the same card on the " & _
            "reader and read again."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u4E0A\u306E\u30AB\u30FC\u30C9\u304C\u3001\u8AAD\u307F\u53D6\u308A\u306E" & _
            "\u524D\u306B\u898B\u3064\u304B\u3063\u305F\u30AB\u30FC\u30C9\u3068\u9055\u3044\u307E\u3059\u3002" & _
            "\u540C\u3058\u30AB\u30FC\u30C9\u3092\u7F6E\u3044\u305F\u307E\u307E\u3001\u3082\u3046\u4E00\u5EA6" & _
            "\u8AAD\u307F\u53D6\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 115 Then
        english = "The reader cannot carry out this request (reason {detail}): use another reader, or the reader " & _
            "maker's software."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u304C\u3053\u306E\u8981\u6C42\u3092\u5B9F\u884C\u3067\u304D\u307E\u305B" & _
            "\u3093\uFF08\u7406\u7531 {detail}\uFF09\u3002\u5225\u306E\u30EA\u30FC\u30C0\u30FC\u304B\u3001\u30EA" & _
            "\u30FC\u30C0\u30FC\u306E\u30E1\u30FC\u30AB\u30FC\u306E\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2\u3092" & _
            "\u4F7F\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 116 Then
        english = "The reader takes none of the command sets Pelkart's reader library speaks (PC/SC transparent " & _
            "exchange, ACS direct transmit, PN532, Sony's storage-card commands): use a reader that takes " & _
            "one of them, or Sony's software for a PaSoRi."
        escaped = "\u3053\u306E\u30EA\u30FC\u30C0\u30FC\u306F\u3001Pelkart " & _
            "\u306E\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u304C\u4F7F\u3046\u3069\u306E\u30B3" & _
            "\u30DE\u30F3\u30C9\u4F53\u7CFB\uFF08PC/SC \u306E\u900F\u904E\u4EA4\u63DB\u3001ACS " & _
            "\u306E\u76F4\u63A5\u9001\u4FE1\u3001PN532\u3001\u30BD\u30CB\u30FC\u306E\u30B9\u30C8\u30EC\u30FC\u30B8" & _
            "\u30AB\u30FC\u30C9 \u30B3\u30DE\u30F3\u30C9\uFF09\u306B\u3082\u5BFE\u5FDC\u3057\u3066\u3044\u307E" & _
            "\u305B\u3093\u3002\u3069\u308C\u304B\u306B\u5BFE\u5FDC\u3057\u305F\u30EA\u30FC\u30C0\u30FC\u3092" & _
            "\u4F7F\u3046\u304B\u3001PaSoRi \u306A\u3089\u30BD\u30CB\u30FC\u306E\u30BD\u30D5\u30C8\u30A6\u30A7" & _
            "\u30A2\u3092\u4F7F\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 117 And (detail >= 100) And Len(reason) > 0 Then
        english = "The reader refused a command of PC/SC's transparent exchange at its data object {object} " & _
            "({reason}): try again; if it persists, put the card on the reader, run {arch}\pelkart-check.exe " & _
            "--trace trace.txt and send trace.txt with your report."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u304C PC/SC \u306E\u900F\u904E\u4EA4\u63DB\u306E\u30B3\u30DE\u30F3\u30C9" & _
            "\u3092\u3001\u305D\u306E\u30C7\u30FC\u30BF\u30AA\u30D6\u30B8\u30A7\u30AF\u30C8 {object} " & _
            "\u3067\u62D2\u5426\u3057\u307E\u3057\u305F\uFF08{reason}\uFF09\u3002\u3082\u3046\u4E00\u5EA6\u8A66" & _
            "\u3057\u3066\u304F\u3060\u3055\u3044\u3002\u7D9A\u304F\u5834\u5408\u306F\u3001\u30AB\u30FC\u30C9" & _
            "\u3092\u30EA\u30FC\u30C0\u30FC\u306B\u7F6E\u3044\u3066 {arch}\pelkart-check.exe --trace " & _
            "trace.txt \u3092\u5B9F\u884C\u3057\u3001trace.txt " & _
            "\u3092\u5831\u544A\u306B\u6DFB\u3048\u3066\u9001\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "pcsc" And kind = 118 Then
        english = "This reader, through Sony's PC/SC driver, cannot poll a system of the card other than its " & _
            "default one (a system code other than FFFF). Sony's own felica.dll can: install Sony's NFC Port " & _
            "Software, and load Pelkart without the pcsc folder so that Sony's felica.dll is used."
        escaped = "\u3053\u306E\u30EA\u30FC\u30C0\u30FC\u306F\u3001\u30BD\u30CB\u30FC\u306E PC/SC " & _
            "\u30C9\u30E9\u30A4\u30D0\u30FC\u3092\u901A\u3057\u3066\u306F\u3001\u30AB\u30FC\u30C9\u306E\u65E2" & _
            "\u5B9A\u306E\u30B7\u30B9\u30C6\u30E0\u4EE5\u5916\uFF08FFFF " & _
            "\u4EE5\u5916\u306E\u30B7\u30B9\u30C6\u30E0\u30B3\u30FC\u30C9\uFF09\u3092\u30DD\u30FC\u30EA\u30F3" & _
            "\u30B0\u3067\u304D\u307E\u305B\u3093\u3002\u30BD\u30CB\u30FC\u306E felica.dll " & _
            "\u306A\u3089\u3067\u304D\u307E\u3059\u3002\u30BD\u30CB\u30FC\u306E " & _
            "NFC\u30DD\u30FC\u30C8\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2\u3092\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB" & _
            "\u3057\u3001pcsc \u30D5\u30A9\u30EB\u30C0\u30FC\u3092\u4F7F\u308F\u305A\u306B Pelkart " & _
            "\u3092\u8AAD\u307F\u8FBC\u3093\u3067\u3001\u30BD\u30CB\u30FC\u306E felica.dll " & _
            "\u3092\u4F7F\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 1 And (detail = 1) Then
        english = "The simulator is not initialized: call PelkartOpen first."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u304C\u521D\u671F\u5316\u3055\u308C\u3066\u3044\u307E" & _
            "\u305B\u3093\u3002\u5148\u306B PelkartOpen \u3092\u547C\u3093\u3067\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 1 And (detail = 2) Then
        english = "The simulator's reader is not open: call PelkartOpen first."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30EA\u30FC\u30C0\u30FC\u304C\u958B\u304B\u308C" & _
            "\u3066\u3044\u307E\u305B\u3093\u3002\u5148\u306B PelkartOpen " & _
            "\u3092\u547C\u3093\u3067\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 2 And (detail = 1) Then
        english = "The simulator has no card on it: its card image says absent. Take that line out of the card " & _
            "image (felica-card.txt)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306B\u30AB\u30FC\u30C9\u304C\u3042\u308A\u307E\u305B" & _
            "\u3093\u3002\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306B absent " & _
            "\u306E\u884C\u304C\u3042\u308B\u306E\u3067\u3001\u305D\u306E\u884C\u3092\u30AB\u30FC\u30C9\u30A4" & _
            "\u30E1\u30FC\u30B8\uFF08felica-card.txt\uFF09\u304B\u3089\u524A\u9664\u3057\u3066\u304F\u3060\u3055" & _
            "\u3044\u3002"
    ElseIf library = "simulator" And kind = 2 And (detail = 2) Then
        english = "The simulator's card is not the one that was found before the read: read again."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u304C\u3001\u8AAD\u307F\u53D6" & _
            "\u308A\u306E\u524D\u306B\u898B\u3064\u304B\u3063\u305F\u30AB\u30FC\u30C9\u3068\u9055\u3044\u307E" & _
            "\u3059\u3002\u3082\u3046\u4E00\u5EA6\u8AAD\u307F\u53D6\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 2 And (detail = 3) Then
        english = "The simulator's card has no system of the system code polled: poll a system its card image " & _
            "names (a system line), or add that system to the card image (a system line with its idm and " & _
            "pmm)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u306B\u3001\u30DD\u30FC\u30EA" & _
            "\u30F3\u30B0\u3057\u305F\u30B7\u30B9\u30C6\u30E0\u30B3\u30FC\u30C9\u306E\u30B7\u30B9\u30C6\u30E0" & _
            "\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306B\u3042" & _
            "\u308B\u30B7\u30B9\u30C6\u30E0\uFF08system \u306E\u884C\uFF09\u3092\u30DD\u30FC\u30EA\u30F3\u30B0" & _
            "\u3059\u308B\u304B\u3001\u305D\u306E\u30B7\u30B9\u30C6\u30E0\uFF08system " & _
            "\u306E\u884C\u3068\u3001\u305D\u306E idm \u3068 pmm\uFF09\u3092\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC" & _
            "\u30B8\u306B\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 2 And (detail = 4) Then
        english = "The simulator's card answers no polling of FFFF, as an iPhone does (its card image says " & _
            "ignores-wildcard): poll its system code (0003 for its transit card), or take that line out of " & _
            "the card image."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u306F\u3001iPhone " & _
            "\u3068\u540C\u3058\u304F FFFF \u306E\u30DD\u30FC\u30EA\u30F3\u30B0\u306B\u5FDC\u7B54\u3057\u307E" & _
            "\u305B\u3093\uFF08\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306B ignores-wildcard " & _
            "\u306E\u884C\u304C\u3042\u308A\u307E\u3059\uFF09\u3002\u30AB\u30FC\u30C9\u306E\u30B7\u30B9\u30C6" & _
            "\u30E0\u30B3\u30FC\u30C9\uFF08\u4EA4\u901A\u7CFB\u30AB\u30FC\u30C9\u306A\u3089 " & _
            "0003\uFF09\u3067\u30DD\u30FC\u30EA\u30F3\u30B0\u3059\u308B\u304B\u3001\u305D\u306E\u884C\u3092\u30AB" & _
            "\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u304B\u3089\u524A\u9664\u3057\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002"
    ElseIf library = "simulator" And kind = 3 And (detail = 1) Then
        english = "The simulator's card has no such service: add it to the card image (a service line and its " & _
            "blocks)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u306B\u305D\u306E\u30B5\u30FC" & _
            "\u30D3\u30B9\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8" & _
            "\u306B\u305D\u306E\u30B5\u30FC\u30D3\u30B9\uFF08service " & _
            "\u306E\u884C\u3068\u305D\u306E\u30D6\u30ED\u30C3\u30AF\uFF09\u3092\u52A0\u3048\u3066\u304F\u3060" & _
            "\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 3 And (detail = 2) Then
        english = "The simulator's card has no such block: add the block to its service in the card image."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u306B\u305D\u306E\u30D6\u30ED" & _
            "\u30C3\u30AF\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8" & _
            "\u306E\u305D\u306E\u30B5\u30FC\u30D3\u30B9\u306B\u30D6\u30ED\u30C3\u30AF\u3092\u52A0\u3048\u3066" & _
            "\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 3 And (detail = 3) Then
        english = "The simulator's card refused to read so many blocks at once (status flags 01 A2): read fewer " & _
            "blocks a call, or raise the read-limit line of its card image."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u304C\u3001\u4E00\u5EA6\u306B" & _
            "\u305D\u308C\u307B\u3069\u591A\u304F\u306E\u30D6\u30ED\u30C3\u30AF\u3092\u8AAD\u3080\u3053\u3068" & _
            "\u3092\u62D2\u307F\u307E\u3057\u305F\uFF08\u30B9\u30C6\u30FC\u30BF\u30B9\u30D5\u30E9\u30B0 01 " & _
            "A2\uFF09\u30021 \u56DE\u306B\u8AAD\u3080\u30D6\u30ED\u30C3\u30AF\u3092\u6E1B\u3089\u3059\u304B\u3001" & _
            "\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E read-limit " & _
            "\u306E\u5024\u3092\u5927\u304D\u304F\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 4 And (detail = 1) Then
        english = "The simulator was handed a request it cannot carry out: take Pelkart.dll and the simulator from " & _
            "the same package."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u304C\u5B9F\u884C\u3067\u304D\u306A\u3044\u8981\u6C42" & _
            "\u3092\u53D7\u3051\u53D6\u308A\u307E\u3057\u305F\u3002Pelkart.dll " & _
            "\u3068\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306F\u540C\u3058\u30D1\u30C3\u30B1\u30FC\u30B8" & _
            "\u306E\u3082\u306E\u3092\u4F7F\u3063\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 5 And (detail = 0) Then
        english = "The simulator could not read its card image: check the file that FELICA_SIM_CARD names, or " & _
            "felica-card.txt."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u304C\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u3092" & _
            "\u8AAD\u3081\u307E\u305B\u3093\u3067\u3057\u305F\u3002\u74B0\u5883\u5909\u6570 FELICA_SIM_CARD " & _
            "\u304C\u6307\u3059\u30D5\u30A1\u30A4\u30EB\u304B\u3001felica-card.txt " & _
            "\u3092\u78BA\u304B\u3081\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 6 And (detail < 20) Then
        english = "The simulator's card image holds {detail} history blocks; a usage-history service has twenty: " & _
            "add the missing blocks (all-zero blocks for unused entries)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            "\u5229\u7528\u5C65\u6B74\u30D6\u30ED\u30C3\u30AF\u306F {detail} " & _
            "\u500B\u3067\u3059\u3002\u5229\u7528\u5C65\u6B74\u306E\u30B5\u30FC\u30D3\u30B9\u306B\u306F 20 " & _
            "\u30D6\u30ED\u30C3\u30AF\u304C\u5FC5\u8981\u3067\u3059\u3002\u8DB3\u308A\u306A\u3044\u30D6\u30ED" & _
            "\u30C3\u30AF\u3092\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\uFF08\u4F7F\u308F\u308C\u3066\u3044" & _
            "\u306A\u3044\u5C65\u6B74\u306F\u3001\u3059\u3079\u3066 0 " & _
            "\u306E\u30D6\u30ED\u30C3\u30AF\u306B\u3057\u307E\u3059\uFF09\u3002"
    ElseIf library = "simulator" And kind = 6 And (detail > 20) Then
        english = "The simulator's card image holds {detail} history blocks; a usage-history service has twenty: " & _
            "take out the blocks past the twentieth."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            "\u5229\u7528\u5C65\u6B74\u30D6\u30ED\u30C3\u30AF\u306F {detail} " & _
            "\u500B\u3067\u3059\u3002\u5229\u7528\u5C65\u6B74\u306E\u30B5\u30FC\u30D3\u30B9\u306F 20 " & _
            "\u30D6\u30ED\u30C3\u30AF\u3067\u3059\u300221 \u756A\u76EE\u4EE5\u964D\u306E\u30D6\u30ED\u30C3\u30AF" & _
            "\u3092\u524A\u9664\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 7 And (detail = 0) Then
        english = "The simulator's card image has a balance service (008B) without a block: add the balance block."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            "\u6B8B\u9AD8\u30B5\u30FC\u30D3\u30B9\uFF08008B\uFF09\u306B\u30D6\u30ED\u30C3\u30AF\u304C\u3042\u308A" & _
            "\u307E\u305B\u3093\u3002\u6B8B\u9AD8\u306E\u30D6\u30ED\u30C3\u30AF\u3092 1 " & _
            "\u3064\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 8 And (detail < 3) Then
        english = "The simulator's card image holds {detail} ticket-gate blocks; a ticket-gate service (108F) has " & _
            "three: add the missing blocks."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            "\u6539\u672D\u30B5\u30FC\u30D3\u30B9\uFF08108F\uFF09\u306E\u30D6\u30ED\u30C3\u30AF\u306F " & _
            "{detail} \u500B\u3067\u3059\u3002\u6539\u672D\u30B5\u30FC\u30D3\u30B9\u306B\u306F 3 " & _
            "\u30D6\u30ED\u30C3\u30AF\u304C\u5FC5\u8981\u3067\u3059\u3002\u8DB3\u308A\u306A\u3044\u30D6\u30ED" & _
            "\u30C3\u30AF\u3092\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 9 And (detail = 9) Then
        english = "The simulator failed on purpose, as a test asked it to: the card is fine."
        escaped = "\u30C6\u30B9\u30C8\u306E\u6307\u793A\u3067\u3001\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u304C" & _
            "\u308F\u3056\u3068\u5931\u6557\u3057\u307E\u3057\u305F\u3002\u30AB\u30FC\u30C9\u306B\u554F\u984C" & _
            "\u306F\u3042\u308A\u307E\u305B\u3093\u3002"
    ElseIf library = "simulator" And (kind = 10 Or kind = 11 Or kind = 12 Or kind = 13 Or kind = 14 Or kind = 15 Or kind = 16 Or kind = 17 Or kind = 18 Or kind = 19 Or kind = 22 Or kind = 23 Or kind = 24 Or kind = 25 Or kind = 26 Or kind = 27 Or kind = 28) And (detail = 0) Then
        english = "The simulator's card image has a fault past its line 999: a card image is a few dozen lines; " & _
            "correct or shorten the file."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " 999 \u884C\u76EE\u3088\u308A\u5F8C\u306E\u884C\u306B\u8AA4\u308A\u304C\u3042\u308A\u307E\u3059\u3002" & _
            "\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306F\u6570\u5341\u884C\u307B\u3069\u306E\u3082\u306E" & _
            "\u3067\u3059\u3002\u30D5\u30A1\u30A4\u30EB\u3092\u76F4\u3059\u304B\u3001\u77ED\u304F\u3057\u3066" & _
            "\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 10 Then
        english = "The simulator's card image has a word it does not know at line {detail}: start each line with " & _
            "idm, pmm, service, block or absent, or with system, ignores-wildcard or read-limit, in lower " & _
            "case."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306B\u3001\u4F7F\u3048\u306A\u3044\u8A9E\u304C\u3042\u308A\u307E\u3059\u3002" & _
            "\u884C\u306E\u59CB\u3081\u306F idm\u3001pmm\u3001service\u3001block\u3001absent\u3001system\u3001" & _
            "ignores-wildcard\u3001read-limit \u306E\u3069\u308C\u304B\uFF08\u5C0F\u6587\u5B57\uFF09\u306B\u3057" & _
            "\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 11 Then
        english = "The simulator's card image has more than an item and its value at line {detail}: write the hex " & _
            "digits without blanks, and start a comment with #."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306B\u3001\u9805\u76EE\u3068\u5024\u306E\u307B\u304B\u306B\u4F59\u5206\u306A" & _
            "\u8A9E\u304C\u3042\u308A\u307E\u3059\u300216 \u9032\u6570\u306F\u7A7A\u767D\u3092\u5165\u308C\u305A" & _
            "\u306B\u7D9A\u3051\u3066\u66F8\u304D\u3001\u30B3\u30E1\u30F3\u30C8\u306F # " & _
            "\u3067\u59CB\u3081\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 12 Then
        english = "The simulator's card image has a character that is not a hex digit at line {detail}: use 0-9 " & _
            "and A-F only (no 0x, no full-width characters)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306B\u300116 \u9032\u6570\u3067\u306A\u3044\u6587\u5B57\u304C\u3042\u308A" & _
            "\u307E\u3059\u30020\uFF5E9 \u3068 A\uFF5EF \u3060\u3051\u3092\u4F7F\u3063\u3066\u304F\u3060\u3055" & _
            "\u3044\uFF080x \u3084\u5168\u89D2\u6587\u5B57\u306F\u4F7F\u3048\u307E\u305B\u3093\uFF09\u3002"
    ElseIf library = "simulator" And kind = 13 Then
        english = "The simulator's card image has an idm or pmm at line {detail} that is not 16 hex digits: give " & _
            "it 16."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E idm \u307E\u305F\u306F pmm \u304C 16 \u9032 16 " & _
            "\u6841\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u300216 " & _
            "\u6841\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 14 Then
        english = "The simulator's card image has a service code at line {detail} that is not 4 hex digits (such " & _
            "as 090F): give it 4."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30B5\u30FC\u30D3\u30B9\u30B3\u30FC\u30C9\u304C 16 \u9032 4 " & _
            "\u6841\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002090F \u306E\u3088\u3046\u306B 4 " & _
            "\u6841\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 15 Then
        english = "The simulator's card image has a block at line {detail} that is not 32 hex digits: give it 32 " & _
            "(16 bytes)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30D6\u30ED\u30C3\u30AF\u304C 16 \u9032 32 " & _
            "\u6841\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u300232 \u6841\uFF0816 " & _
            "\u30D0\u30A4\u30C8\uFF09\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 16 Then
        english = "The simulator's card image has a block at line {detail} before any service line: put the " & _
            "service line above its blocks."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30D6\u30ED\u30C3\u30AF\u3088\u308A\u524D\u306B service " & _
            "\u306E\u884C\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30D6\u30ED\u30C3\u30AF\u306E\u4E0A\u306B" & _
            "\u305D\u306E\u30B5\u30FC\u30D3\u30B9\u306E service " & _
            "\u306E\u884C\u3092\u7F6E\u3044\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 17 Then
        english = "The simulator's card image gives a service a second time at line {detail}: put all its blocks " & _
            "under one service line."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u3067\u3001\u540C\u3058\u30B5\u30FC\u30D3\u30B9\u304C\u3082\u3046\u4E00\u5EA6" & _
            "\u51FA\u3066\u304D\u307E\u3059\u3002\u305D\u306E\u30B5\u30FC\u30D3\u30B9\u306E\u30D6\u30ED\u30C3" & _
            "\u30AF\u306F 1 \u3064\u306E service \u306E\u884C\u306E\u4E0B\u306B\u307E\u3068\u3081\u3066\u304F" & _
            "\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 18 Then
        english = "The simulator's card image has a 256th block in one service at line {detail} (a block past FE): " & _
            "a service holds at most 255."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306F\u30011 \u3064\u306E\u30B5\u30FC\u30D3\u30B9\u306E 256 " & _
            "\u756A\u76EE\u306E\u30D6\u30ED\u30C3\u30AF\u3067\u3059\u30021 " & _
            "\u3064\u306E\u30B5\u30FC\u30D3\u30B9\u306E\u30D6\u30ED\u30C3\u30AF\u306F 255 " & _
            "\u500B\u307E\u3067\u3067\u3059\u3002"
    ElseIf library = "simulator" And kind = 19 Then
        english = "The simulator's card image gives the idm or pmm a second time at line {detail}: keep one of " & _
            "each."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u3067\u3001idm \u307E\u305F\u306F pmm " & _
            "\u304C\u3082\u3046\u4E00\u5EA6\u51FA\u3066\u304D\u307E\u3059\u3002idm \u3068 pmm " & _
            "\u306F\u305D\u308C\u305E\u308C 1 \u884C\u3060\u3051\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 20 And (detail = 1) Then
        english = "The simulator's card image has no idm line: add one (idm and 16 hex digits)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306B" & _
            " idm \u306E\u884C\u304C\u3042\u308A\u307E\u305B\u3093\u3002idm \u3068 16 \u9032 16 " & _
            "\u6841\u306E\u884C\u3092\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 20 And (detail = 2) Then
        english = "The simulator's card image has no pmm line: add one (pmm and 16 hex digits)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306B" & _
            " pmm \u306E\u884C\u304C\u3042\u308A\u307E\u305B\u3093\u3002pmm \u3068 16 \u9032 16 " & _
            "\u6841\u306E\u884C\u3092\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 21 And (detail = 0) Then
        english = "The simulator's card image is saved as UTF-16 (Notepad's ""Unicode""): save it as UTF-8."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u304C" & _
            " UTF-16\uFF08\u30E1\u30E2\u5E33\u306E\u300CUnicode\u300D\uFF09\u3067\u4FDD\u5B58\u3055\u308C\u3066" & _
            "\u3044\u307E\u3059\u3002UTF-8 \u3067\u4FDD\u5B58\u3057\u76F4\u3057\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002"
    ElseIf library = "simulator" And kind = 22 Then
        english = "The simulator's card image has a system code at line {detail} that is not 4 hex digits (such as " & _
            "0003), or that holds FF, which a polling takes as any code: give it 4, without FF."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30B7\u30B9\u30C6\u30E0\u30B3\u30FC\u30C9\u304C 16 \u9032 4 " & _
            "\u6841\u3067\u306A\u3044\u304B\u3001FF\uFF08\u30DD\u30FC\u30EA\u30F3\u30B0\u3067\u306F\u4EFB\u610F" & _
            "\u306E\u30B3\u30FC\u30C9\u3092\u8868\u3057\u307E\u3059\uFF09\u3092\u542B\u3093\u3067\u3044\u307E" & _
            "\u3059\u30020003 \u306E\u3088\u3046\u306B FF \u3092\u542B\u307E\u306A\u3044 4 " & _
            "\u6841\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 23 Then
        english = "The simulator's card image gives a system a second time at line {detail}: put all its lines " & _
            "under one system line."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u3067\u3001\u540C\u3058\u30B7\u30B9\u30C6\u30E0\u304C\u3082\u3046\u4E00\u5EA6" & _
            "\u51FA\u3066\u304D\u307E\u3059\u3002\u305D\u306E\u30B7\u30B9\u30C6\u30E0\u306E\u884C\u306F 1 " & _
            "\u3064\u306E system \u306E\u884C\u306E\u4E0B\u306B\u307E\u3068\u3081\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002"
    ElseIf library = "simulator" And kind = 24 Then
        english = "The simulator's card image numbers a block at line {detail} at or before the block above it, or " & _
            "FF: number a service's blocks upwards, from 00 to FE."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30D6\u30ED\u30C3\u30AF\u756A\u53F7\u304C\u3001\u4E0A\u306E\u30D6\u30ED" & _
            "\u30C3\u30AF\u306E\u756A\u53F7\u4EE5\u4E0B\u304B\u3001FF " & _
            "\u3067\u3059\u3002\u30B5\u30FC\u30D3\u30B9\u306E\u30D6\u30ED\u30C3\u30AF\u306F 00\uFF5EFE " & _
            "\u306E\u756A\u53F7\u3092\u5C0F\u3055\u3044\u9806\u306B\u4ED8\u3051\u3066\u304F\u3060\u3055\u3044" & _
            "\u3002"
    ElseIf library = "simulator" And kind = 25 Then
        english = "The simulator's card image has a read-limit at line {detail} that is not a number from 1 to " & _
            "255: give the blocks one read takes at once, in decimal (such as 4)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E read-limit \u304C 1\uFF5E255 " & _
            "\u306E\u6570\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u30021 " & _
            "\u56DE\u306E\u8AAD\u307F\u53D6\u308A\u3067\u8AAD\u3081\u308B\u30D6\u30ED\u30C3\u30AF\u6570\u3092" & _
            " 10 \u9032\u6570\uFF084 \u306A\u3069\uFF09\u3067\u66F8\u3044\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 26 Then
        english = "The simulator's card image has a system at line {detail} without an idm line: add one below its " & _
            "system line (idm and 16 hex digits)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30B7\u30B9\u30C6\u30E0\u306B idm " & _
            "\u306E\u884C\u304C\u3042\u308A\u307E\u305B\u3093\u3002system \u306E\u884C\u306E\u4E0B\u306B idm " & _
            "\u3068 16 \u9032 16 \u6841\u306E\u884C\u3092\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 27 Then
        english = "The simulator's card image has a system at line {detail} without a pmm line: add one below its " & _
            "system line (pmm and 16 hex digits)."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u306E\u30B7\u30B9\u30C6\u30E0\u306B pmm " & _
            "\u306E\u884C\u304C\u3042\u308A\u307E\u305B\u3093\u3002system \u306E\u884C\u306E\u4E0B\u306B pmm " & _
            "\u3068 16 \u9032 16 \u6841\u306E\u884C\u3092\u52A0\u3048\u3066\u304F\u3060\u3055\u3044\u3002"
    ElseIf library = "simulator" And kind = 28 Then
        english = "The simulator's card image gives the read-limit a second time at line {detail}: keep one."
        escaped = "\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30AB\u30FC\u30C9\u30A4\u30E1\u30FC\u30B8\u306E" & _
            " {detail} \u884C\u76EE\u3067\u3001read-limit \u304C\u3082\u3046\u4E00\u5EA6\u51FA\u3066\u304D\u307E" & _
            "\u3059\u3002read-limit \u306F 1 \u884C\u3060\u3051\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    Else
        english = "The reader library reports error {number}."
        escaped = "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u304C\u30A8\u30E9\u30FC {number} " & _
            "\u3092\u5831\u544A\u3057\u307E\u3057\u305F\u3002"
    End If
    PelkartReaderWords = Replace(PelkartText(english, escaped, japanese), "{reason}", reason)
End Function

' The words of PelkartLoadMessage by key, in English or Japanese, with their
' {fields} to fill in.
Private Function PelkartLoadWords(ByVal wordsKey As String, ByVal japanese As Boolean) As String
    Dim english As String, escaped As String
    Select Case wordsKey
        Case "loaded"
            english = "Pelkart.dll is loaded."
            escaped = "Pelkart.dll \u3092\u8AAD\u307F\u8FBC\u307F\u307E\u3057\u305F\u3002"
        Case "loaded_reader"
            english = "Its reader library is {reader}."
            escaped = "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u306F {reader} \u3067\u3059\u3002"
        Case "no_folder"
            english = "PelkartLoad was given no folder: a workbook that has never been saved has none. Save the " & _
                "workbook in the folder that holds the package's x86 and x64 folders, then call PelkartLoad " & _
                "again."
            escaped = "PelkartLoad \u306B\u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u6E21\u3055\u308C\u307E\u305B\u3093\u3067" & _
                "\u3057\u305F\u3002\u4E00\u5EA6\u3082\u4FDD\u5B58\u3057\u3066\u3044\u306A\u3044\u30D6\u30C3\u30AF" & _
                "\u306B\u306F\u3001\u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30D1" & _
                "\u30C3\u30B1\u30FC\u30B8\u306E x86 \u30D5\u30A9\u30EB\u30C0\u30FC\u3068 x64 " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u3042\u308B\u30D5\u30A9\u30EB\u30C0\u30FC\u306B\u30D6\u30C3" & _
                "\u30AF\u3092\u4FDD\u5B58\u3057\u3066\u304B\u3089\u3001\u3082\u3046\u4E00\u5EA6 PelkartLoad " & _
                "\u3092\u547C\u3093\u3067\u304F\u3060\u3055\u3044\u3002"
        Case "web_address"
            english = "{file} is a web address, not a folder on this PC: the Path of a workbook on OneDrive or " & _
                "SharePoint is one, and Windows loads no DLL from it. This PC syncs it to no folder: OneDrive " & _
                "records no synced folder for that address for this Windows user. Give PelkartLoad the local " & _
                "path of a folder on this PC that holds the package's x86 and x64 folders: the folder synced to " & _
                "this PC, as File Explorer shows it (for a personal OneDrive, Environ(""OneDrive"") & " & _
                """\Pelkart""), or a copy of the package unpacked on this PC (Environ(""USERPROFILE"") & " & _
                """\Documents\Pelkart"")."
            escaped = "{file} \u306F Web \u30A2\u30C9\u30EC\u30B9\u3067\u3001\u3053\u306E PC " & _
                "\u4E0A\u306E\u30D5\u30A9\u30EB\u30C0\u30FC\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002OneDri" & _
                "ve \u3084 SharePoint \u4E0A\u306E\u30D6\u30C3\u30AF\u306E Path \u306F Web " & _
                "\u30A2\u30C9\u30EC\u30B9\u306B\u306A\u308A\u3001Windows \u306F\u305D\u3053\u304B\u3089 DLL " & _
                "\u3092\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093\u3002\u3053\u306E PC " & _
                "\u306B\u306F\u3001\u3053\u306E\u30A2\u30C9\u30EC\u30B9\u3092\u540C\u671F\u3057\u3066\u3044\u308B" & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u3082\u3042\u308A\u307E\u305B\u3093\uFF08OneDrive " & _
                "\u306B\u3001\u3053\u306E Windows \u30E6\u30FC\u30B6\u30FC\u306E\u305D\u306E\u30A2\u30C9\u30EC\u30B9" & _
                "\u306E\u540C\u671F\u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u767B\u9332\u3055\u308C\u3066\u3044\u307E" & _
                "\u305B\u3093\uFF09\u3002PelkartLoad \u306B\u306F\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u306E x86 " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u3068 x64 \u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u3042\u308B\u3001\u3053" & _
                "\u306E PC \u4E0A\u306E\u30D5\u30A9\u30EB\u30C0\u30FC\u3092\u30ED\u30FC\u30AB\u30EB\u306E\u30D1\u30B9"
            escaped = escaped & "\u3067\u6E21\u3057\u3066\u304F\u3060\u3055\u3044\u3002\u3053\u306E PC " & _
                "\u306B\u540C\u671F\u3057\u3066\u3044\u308B\u30D5\u30A9\u30EB\u30C0\u30FC\uFF08\u30A8\u30AF\u30B9" & _
                "\u30D7\u30ED\u30FC\u30E9\u30FC\u306B\u8868\u793A\u3055\u308C\u308B\u30D1\u30B9\u3002\u500B\u4EBA" & _
                "\u7528 OneDrive \u306A\u3089 Environ(""OneDrive"") & ""\Pelkart"" " & _
                "\u306A\u3069\uFF09\u304B\u3001\u3053\u306E PC \u306B\u5C55\u958B\u3057\u305F\u30D1\u30C3\u30B1\u30FC" & _
                "\u30B8\u306E\u30B3\u30D4\u30FC\uFF08Environ(""USERPROFILE"") & ""\Documents\Pelkart"" " & _
                "\u306A\u3069\uFF09\u3067\u3059\u3002"
        Case "other_reader"
            english = "Another reader library is loaded: restart Excel (or the Office application or program you use) " & _
                "to take {file}. {other} is loaded, and Windows keeps the first felica.dll it loads until Excel " & _
                "closes, with Pelkart.dll bound to it."
            escaped = "\u5225\u306E\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u304C\u8AAD\u307F\u8FBC\u307E" & _
                "\u308C\u3066\u3044\u307E\u3059\u3002{file} \u3092\u4F7F\u3046\u306B\u306F\u3001Excel\uFF08\u307E" & _
                "\u305F\u306F\u4F7F\u3063\u3066\u3044\u308B Office " & _
                "\u30A2\u30D7\u30EA\u30B1\u30FC\u30B7\u30E7\u30F3\u3084\u30D7\u30ED\u30B0\u30E9\u30E0\uFF09\u3092" & _
                "\u518D\u8D77\u52D5\u3057\u3066\u304F\u3060\u3055\u3044\u3002\u8AAD\u307F\u8FBC\u307E\u308C\u3066" & _
                "\u3044\u308B\u306E\u306F {other} \u3067\u3059\u3002Windows " & _
                "\u306F\u6700\u521D\u306B\u8AAD\u307F\u8FBC\u3093\u3060 felica.dll \u3092 Excel " & _
                "\u304C\u7D42\u4E86\u3059\u308B\u307E\u3067\u4F7F\u3044\u7D9A\u3051\u3001Pelkart.dll " & _
                "\u3082\u305D\u308C\u3092\u4F7F\u3044\u307E\u3059\u3002"
        Case "other_reader_until"
            english = "Until then Pelkart reads through {other}."
            escaped = "\u305D\u308C\u307E\u3067\u306F\u3001Pelkart \u306F {other} " & _
                "\u3067\u8AAD\u307F\u53D6\u308A\u307E\u3059\u3002"
        Case "no_reader_file"
            english = "There is no {file}. The folder given as PelkartLoad's second argument must hold x86\felica.dll " & _
                "and x64\felica.dll: give it the package's pcsc folder (for a PC/SC reader) or simulator folder " & _
                "(to work without a reader)."
            escaped = "{file} \u304C\u3042\u308A\u307E\u305B\u3093\u3002PelkartLoad \u306E 2 " & _
                "\u756A\u76EE\u306E\u5F15\u6570\u306B\u6E21\u3059\u30D5\u30A9\u30EB\u30C0\u30FC\u306B\u306F\u3001" & _
                "x86\felica.dll \u3068 x64\felica.dll \u304C\u5FC5\u8981\u3067\u3059\u3002\u30D1\u30C3\u30B1\u30FC" & _
                "\u30B8\u306E pcsc \u30D5\u30A9\u30EB\u30C0\u30FC\uFF08PC/SC " & _
                "\u30EA\u30FC\u30C0\u30FC\u3092\u4F7F\u3046\u5834\u5408\uFF09\u304B simulator " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\uFF08\u30EA\u30FC\u30C0\u30FC\u306A\u3057\u3067\u8A66\u3059\u5834" & _
                "\u5408\uFF09\u3092\u6E21\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "no_pelkart_file"
            english = "There is no {file}. Give PelkartLoad the folder that holds the package's x86 and x64 folders " & _
                "(for example ThisWorkbook.Path)."
            escaped = "{file} \u304C\u3042\u308A\u307E\u305B\u3093\u3002PelkartLoad " & _
                "\u306B\u306F\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u306E x86 \u30D5\u30A9\u30EB\u30C0\u30FC\u3068 " & _
                "x64 \u30D5\u30A9\u30EB\u30C0\u30FC\u304C\u3042\u308B\u30D5\u30A9\u30EB\u30C0\u30FC\uFF08\u4F8B: " & _
                "ThisWorkbook.Path\uFF09\u3092\u6E21\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "denied"
            english = "Windows denied access to {file} (error 5). If the package came from the internet, Windows may " & _
                "have blocked its files: in File Explorer, right-click the downloaded zip, choose Properties, " & _
                "tick Unblock, click OK and unpack it again (or unblock {file} itself the same way). Otherwise " & _
                "your account may not read that folder: unpack the package into a folder of your own, such as " & _
                "Documents."
            escaped = "{file} \u3078\u306E\u30A2\u30AF\u30BB\u30B9\u304C\u62D2\u5426\u3055\u308C\u307E\u3057\u305F\uFF08" & _
                "Windows \u306E\u30A8\u30E9\u30FC 5\uFF09\u3002\u30D1\u30C3\u30B1\u30FC\u30B8\u3092\u30A4\u30F3\u30BF" & _
                "\u30FC\u30CD\u30C3\u30C8\u304B\u3089\u5165\u624B\u3057\u305F\u5834\u5408\u3001Windows " & _
                "\u304C\u305D\u306E\u30D5\u30A1\u30A4\u30EB\u3092\u30D6\u30ED\u30C3\u30AF\u3057\u3066\u3044\u308B" & _
                "\u3053\u3068\u304C\u3042\u308A\u307E\u3059\u3002\u30A8\u30AF\u30B9\u30D7\u30ED\u30FC\u30E9\u30FC" & _
                "\u3067\u30C0\u30A6\u30F3\u30ED\u30FC\u30C9\u3057\u305F zip " & _
                "\u3092\u53F3\u30AF\u30EA\u30C3\u30AF\u3057\u3001[\u30D7\u30ED\u30D1\u30C6\u30A3] \u3067 " & _
                "[\u8A31\u53EF\u3059\u308B] \u306B\u30C1\u30A7\u30C3\u30AF\u3092\u5165\u308C\u3066 [OK] " & _
                "\u3092\u62BC\u3057\u3066\u304B\u3089\u3001\u3082\u3046\u4E00\u5EA6\u5C55\u958B\u3057\u3066\u304F" & _
                "\u3060\u3055\u3044\uFF08{file} \u81EA\u4F53\u3082\u540C\u3058\u65B9\u6CD5\u3067\u8A31\u53EF\u3067" & _
                "\u304D\u307E\u3059\uFF09\u3002\u305D\u3046\u3067\u306A\u3051\u308C\u3070\u3001\u305D\u306E\u30D5" & _
                "\u30A9\u30EB\u30C0\u30FC\u3092\u8AAD\u3080\u6A29\u9650\u304C\u3042\u308A\u307E\u305B\u3093\u3002"
            escaped = escaped & "\u30D1\u30C3\u30B1\u30FC\u30B8\u3092\u300C\u30C9\u30AD\u30E5\u30E1\u30F3\u30C8\u300D\u306A\u3069" & _
                "\u81EA\u5206\u306E\u30D5\u30A9\u30EB\u30C0\u30FC\u306B\u5C55\u958B\u3057\u3066\u304F\u3060\u3055" & _
                "\u3044\u3002"
        Case "reader_needs_dll"
            english = "{file} was found, but Windows could not load a DLL that it needs. Unpack that folder again from " & _
                "the Pelkart package."
            escaped = "{file} \u306F\u898B\u3064\u304B\u308A\u307E\u3057\u305F\u304C\u3001\u305D\u308C\u304C\u5FC5\u8981" & _
                "\u3068\u3059\u308B DLL \u3092 Windows \u304C\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093\u3067\u3057" & _
                "\u305F\u3002\u305D\u306E\u30D5\u30A9\u30EB\u30C0\u30FC\u3092 Pelkart " & _
                "\u306E\u30D1\u30C3\u30B1\u30FC\u30B8\u304B\u3089\u3082\u3046\u4E00\u5EA6\u5C55\u958B\u3057\u3066" & _
                "\u304F\u3060\u3055\u3044\u3002"
        Case "no_reader_library"
            english = "{file} was found, but no reader library felica.dll for it: neither Sony's reader software nor " & _
                "the package's pcsc folder ({pcsc}) is there. Keep the package's pcsc folder beside x86 and x64 " & _
                "(it serves any PC/SC reader that reads FeliCa), install your card reader's software, or copy " & _
                "its {bits}-bit felica.dll into {folder}. To work without a reader, give PelkartLoad the " & _
                "simulator folder as its second argument."
            escaped = "{file} \u306F\u898B\u3064\u304B\u308A\u307E\u3057\u305F\u304C\u3001\u305D\u308C\u304C\u4F7F\u3046" & _
                "\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA felica.dll " & _
                "\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30BD\u30CB\u30FC\u306E\u30EA\u30FC\u30C0\u30FC\u306E" & _
                "\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2\u3082\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u306E pcsc " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\uFF08{pcsc}\uFF09\u3082\u3042\u308A\u307E\u305B\u3093\u3002\u30D1" & _
                "\u30C3\u30B1\u30FC\u30B8\u306E pcsc \u30D5\u30A9\u30EB\u30C0\u30FC\u3092 x86\u3001x64 " & _
                "\u3068\u540C\u3058\u5834\u6240\u306B\u7F6E\u304F\u304B\uFF08FeliCa \u3092\u8AAD\u3081\u308B " & _
                "PC/SC \u30EA\u30FC\u30C0\u30FC\u306A\u3089\u3069\u308C\u3067\u3082\u4F7F\u3048\u307E\u3059\uFF09" & _
                "\u3001\u30AB\u30FC\u30C9\u30EA\u30FC\u30C0\u30FC\u306E\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2\u3092" & _
                "\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u3059\u308B\u304B\u3001\u305D\u306E {bits} " & _
                "\u30D3\u30C3\u30C8\u7248\u306E felica.dll \u3092 {folder} " & _
                "\u306B\u30B3\u30D4\u30FC\u3057\u3066\u304F\u3060\u3055\u3044\u3002\u30EA\u30FC\u30C0\u30FC\u306A"
            escaped = escaped & "\u3057\u3067\u8A66\u3059\u306B\u306F\u3001PelkartLoad \u306E 2 " & _
                "\u756A\u76EE\u306E\u5F15\u6570\u306B\u30B7\u30DF\u30E5\u30EC\u30FC\u30BF\u30FC\u306E\u30D5\u30A9" & _
                "\u30EB\u30C0\u30FC\u3092\u6307\u5B9A\u3057\u307E\u3059\u3002"
        Case "reader_127"
            english = "Windows could not load {file} (error 127): a DLL it uses lacks a function it calls. Unpack that " & _
                "folder again from the Pelkart package."
            escaped = "{file} \u3092\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093\u3067\u3057\u305F\uFF08Windows " & _
                "\u306E\u30A8\u30E9\u30FC 127\uFF09\u3002\u305D\u308C\u304C\u4F7F\u3046 DLL " & _
                "\u306B\u3001\u5FC5\u8981\u306A\u95A2\u6570\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u305D\u306E" & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u3092 Pelkart \u306E\u30D1\u30C3\u30B1\u30FC\u30B8\u304B\u3089\u3082" & _
                "\u3046\u4E00\u5EA6\u5C55\u958B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "search_path"
            english = "found on Windows' search path (the system folders or PATH)"
            escaped = "Windows \u306E\u691C\u7D22\u30D1\u30B9\uFF08\u30B7\u30B9\u30C6\u30E0\u30D5\u30A9\u30EB\u30C0\u30FC" & _
                "\u3084 PATH\uFF09\u3067\u898B\u3064\u304B\u3063\u305F\u3082\u306E"
        Case "pelkart_127"
            english = "Windows could not load {file} (error 127): the felica.dll it was bound to, {reader}, is not the " & _
                "reader library Pelkart expects, and lacks a function Pelkart.dll calls. It is another program's " & _
                "file of the same name, or another Pelkart version's. Give PelkartLoad the package's pcsc folder " & _
                "as its second argument, to take Pelkart's own reader library (or its simulator folder), or move " & _
                "that felica.dll out of the way."
            escaped = "{file} \u3092\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093\u3067\u3057\u305F\uFF08Windows " & _
                "\u306E\u30A8\u30E9\u30FC 127\uFF09\u3002\u305D\u308C\u304C\u4F7F\u3046 " & _
                "felica.dll\uFF08{reader}\uFF09\u306F\u3001Pelkart " & _
                "\u304C\u4F7F\u3046\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u3067\u306F\u306A\u304F" & _
                "\u3001Pelkart.dll \u304C\u547C\u3076\u95A2\u6570\u304C\u3042\u308A\u307E\u305B\u3093\u3002\u540C" & _
                "\u3058\u540D\u524D\u306E\u307B\u304B\u306E\u30D7\u30ED\u30B0\u30E9\u30E0\u306E\u30D5\u30A1\u30A4" & _
                "\u30EB\u304B\u3001\u5225\u306E\u30D0\u30FC\u30B8\u30E7\u30F3\u306E Pelkart " & _
                "\u306E\u3082\u306E\u3067\u3059\u3002PelkartLoad \u306E 2 " & _
                "\u756A\u76EE\u306E\u5F15\u6570\u306B\u30D1\u30C3\u30B1\u30FC\u30B8\u306E pcsc " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\uFF08\u307E\u305F\u306F simulator " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\uFF09\u3092\u6E21\u3057\u3066 Pelkart " & _
                "\u81EA\u8EAB\u306E\u30EA\u30FC\u30C0\u30FC\u30E9\u30A4\u30D6\u30E9\u30EA\u3092\u4F7F\u3046\u304B"
            escaped = escaped & "\u3001\u305D\u306E felica.dll \u3092\u307B\u304B\u306E\u5834\u6240\u306B\u79FB\u3057\u3066\u304F" & _
                "\u3060\u3055\u3044\u3002"
        Case "reader_193"
            english = "{file} is not a {bits}-bit DLL, and this Office is {bits}-bit. Unpack that folder again from " & _
                "the Pelkart package: in each of its folders, x86 holds the DLLs for 32-bit Office and x64 those " & _
                "for 64-bit Office."
            escaped = "{file} \u306F {bits} \u30D3\u30C3\u30C8\u7248\u306E DLL " & _
                "\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002\u3053\u306E Office \u306F {bits} " & _
                "\u30D3\u30C3\u30C8\u7248\u3067\u3059\u3002\u305D\u306E\u30D5\u30A9\u30EB\u30C0\u30FC\u3092 " & _
                "Pelkart \u306E\u30D1\u30C3\u30B1\u30FC\u30B8\u304B\u3089\u3082\u3046\u4E00\u5EA6\u5C55\u958B\u3057" & _
                "\u3066\u304F\u3060\u3055\u3044\u3002\u30D1\u30C3\u30B1\u30FC\u30B8\u306E\u5404\u30D5\u30A9\u30EB" & _
                "\u30C0\u30FC\u3067\u3001x86 \u306B\u306F 32 \u30D3\u30C3\u30C8\u7248 Office \u7528\u306E DLL " & _
                "\u304C\u3001x64 \u306B\u306F 64 \u30D3\u30C3\u30C8\u7248 Office \u7528\u306E DLL " & _
                "\u304C\u3042\u308A\u307E\u3059\u3002"
        Case "pelkart_193"
            english = "{file} is not a {bits}-bit DLL, and this Office is {bits}-bit: the package's {arch} folder " & _
                "holds the {bits}-bit Pelkart.dll. Unpack the package again, keeping its x86 and x64 folders as " & _
                "they came."
            escaped = "{file} \u306F {bits} \u30D3\u30C3\u30C8\u7248\u306E DLL " & _
                "\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002\u3053\u306E Office \u306F {bits} " & _
                "\u30D3\u30C3\u30C8\u7248\u3067\u3001{bits} \u30D3\u30C3\u30C8\u7248\u306E Pelkart.dll " & _
                "\u306F\u30D1\u30C3\u30B1\u30FC\u30B8\u306E {arch} " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u306B\u3042\u308A\u307E\u3059\u3002x86 " & _
                "\u30D5\u30A9\u30EB\u30C0\u30FC\u3068 x64 \u30D5\u30A9\u30EB\u30C0\u30FC\u3092\u305D\u306E\u307E\u307E" & _
                "\u306B\u3057\u3066\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u3092\u3082\u3046\u4E00\u5EA6\u5C55\u958B" & _
                "\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "either_193"
            english = "{file}, or the felica.dll Windows found for it, is not a {bits}-bit DLL, and this Office is " & _
                "{bits}-bit."
            escaped = "{file}\u3001\u307E\u305F\u306F Windows \u304C\u305D\u306E\u305F\u3081\u306B\u898B\u3064\u3051\u305F" & _
                " felica.dll \u304C {bits} \u30D3\u30C3\u30C8\u7248\u3067\u306F\u3042\u308A\u307E\u305B\u3093\u3002" & _
                "\u3053\u306E Office \u306F {bits} \u30D3\u30C3\u30C8\u7248\u3067\u3059\u3002"
        Case "sony_193"
            english = "Sony's reader software installs a 32-bit felica.dll, which 64-bit Office cannot use."
            escaped = "\u30BD\u30CB\u30FC\u306E\u30EA\u30FC\u30C0\u30FC\u306E\u30BD\u30D5\u30C8\u30A6\u30A7\u30A2\u304C" & _
                "\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u3059\u308B felica.dll \u306F 32 " & _
                "\u30D3\u30C3\u30C8\u7248\u3067\u300164 \u30D3\u30C3\u30C8\u7248 Office " & _
                "\u3067\u306F\u4F7F\u3048\u307E\u305B\u3093\u3002"
        Case "pcsc_193"
            english = "PelkartLoad then reads the reader through the package's own reader library in its pcsc folder " & _
                "instead, and there is none at {pcsc}: keep the package's pcsc folder beside x86 and x64 (it " & _
                "serves any PC/SC reader that reads FeliCa, Sony's PaSoRi included), or give it as PelkartLoad's " & _
                "second argument. If {file} itself is of the other bitness, unpack the package again, keeping " & _
                "its x86 and x64 folders as they came."
            escaped = "\u305D\u306E\u3068\u304D PelkartLoad \u306F\u3001\u4EE3\u308F\u308A\u306B\u30D1\u30C3\u30B1\u30FC" & _
                "\u30B8\u306E pcsc \u30D5\u30A9\u30EB\u30C0\u30FC\u306B\u3042\u308B\u30EA\u30FC\u30C0\u30FC\u30E9" & _
                "\u30A4\u30D6\u30E9\u30EA\u3067\u30EA\u30FC\u30C0\u30FC\u3092\u8AAD\u307F\u53D6\u308A\u307E\u3059" & _
                "\u304C\u3001{pcsc} \u304C\u3042\u308A\u307E\u305B\u3093\u3002\u30D1\u30C3\u30B1\u30FC\u30B8\u306E" & _
                " pcsc \u30D5\u30A9\u30EB\u30C0\u30FC\u3092 x86\u3001x64 " & _
                "\u3068\u540C\u3058\u5834\u6240\u306B\u7F6E\u304F\u304B\uFF08\u30BD\u30CB\u30FC\u306E PaSoRi " & _
                "\u3092\u542B\u3081\u3001FeliCa \u3092\u8AAD\u3081\u308B PC/SC " & _
                "\u30EA\u30FC\u30C0\u30FC\u306A\u3089\u3069\u308C\u3067\u3082\u4F7F\u3048\u307E\u3059\uFF09\u3001" & _
                "PelkartLoad \u306E 2 \u756A\u76EE\u306E\u5F15\u6570\u306B\u6E21\u3057\u3066\u304F\u3060\u3055\u3044" & _
                "\u3002{file} \u81EA\u4F53\u306E\u30D3\u30C3\u30C8\u6570\u304C\u9055\u3046\u5834\u5408\u306F\u3001" & _
                "x86 \u30D5\u30A9\u30EB\u30C0\u30FC\u3068 x64 \u30D5\u30A9\u30EB\u30C0\u30FC\u3092\u305D\u306E\u307E" & _
                "\u307E\u306B\u3057\u3066\u3001\u30D1\u30C3\u30B1\u30FC\u30B8\u3092\u3082\u3046\u4E00\u5EA6\u5C55"
            escaped = escaped & "\u958B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "bad_path"
            english = "{file} is not a path Windows can use: it holds a character Windows takes in no file name, such " & _
                "as a colon past the drive. Give PelkartLoad a folder on this PC as File Explorer's address bar " & _
                "shows it (C:\...)."
            escaped = "{file} \u306F Windows \u306E\u30D1\u30B9\u3068\u3057\u3066\u4F7F\u3048\u307E\u305B\u3093\u3002\u30C9" & _
                "\u30E9\u30A4\u30D6\u540D\u306E\u3042\u3068\u306E\u30B3\u30ED\u30F3\u306A\u3069\u3001\u30D5\u30A1" & _
                "\u30A4\u30EB\u540D\u306B\u4F7F\u3048\u306A\u3044\u6587\u5B57\u3092\u542B\u3093\u3067\u3044\u307E" & _
                "\u3059\u3002PelkartLoad \u306B\u306F\u3001\u3053\u306E PC " & _
                "\u4E0A\u306E\u30D5\u30A9\u30EB\u30C0\u30FC\u3092\u3001\u30A8\u30AF\u30B9\u30D7\u30ED\u30FC\u30E9" & _
                "\u30FC\u306E\u30A2\u30C9\u30EC\u30B9 \u30D0\u30FC\u306B\u8868\u793A\u3055\u308C\u308B\u3068\u304A" & _
                "\u308A\u306B\uFF08C:\... \u306E\u5F62\u3067\uFF09\u6E21\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "windows_error"
            english = "Windows could not load {file} (error {code})."
            escaped = "{file} \u3092\u8AAD\u307F\u8FBC\u3081\u307E\u305B\u3093\u3067\u3057\u305F\uFF08Windows " & _
                "\u306E\u30A8\u30E9\u30FC {code}\uFF09\u3002"
        Case "stays_loaded"
            english = "{left} stays loaded: Windows did not unload it, and Pelkart.dll would be bound to it at the " & _
                "next PelkartLoad. Restart Office (or your program) before you load again."
            escaped = "{left} \u306F\u8AAD\u307F\u8FBC\u307E\u308C\u305F\u307E\u307E\u3067\u3059\uFF08Windows " & _
                "\u304C\u89E3\u653E\u3057\u307E\u305B\u3093\u3067\u3057\u305F\uFF09\u3002\u6B21\u306E " & _
                "PelkartLoad \u3067 Pelkart.dll \u304C\u305D\u308C\u3092\u4F7F\u3063\u3066\u3057\u307E\u3046\u306E" & _
                "\u3067\u3001\u8AAD\u307F\u8FBC\u307F\u76F4\u3059\u524D\u306B " & _
                "Office\uFF08\u307E\u305F\u306F\u30D7\u30ED\u30B0\u30E9\u30E0\uFF09\u3092\u518D\u8D77\u52D5\u3057" & _
                "\u3066\u304F\u3060\u3055\u3044\u3002"
        Case "read_as"
            english = "PelkartLoad read {web} as {synced}, the folder OneDrive syncs it to on this PC."
            escaped = "PelkartLoad \u306F {web} \u3092\u3001OneDrive \u304C\u3053\u306E PC " & _
                "\u306B\u540C\u671F\u3057\u3066\u3044\u308B\u30D5\u30A9\u30EB\u30C0\u30FC {synced} " & _
                "\u3068\u3057\u3066\u8AAD\u307F\u307E\u3057\u305F\u3002"
        Case "keep_on_device"
            english = "Keep the package there with ""Always keep on this device"" (right-click the folder in File " & _
                "Explorer), so that its DLLs are on this PC and not only online."
            escaped = "\u30A8\u30AF\u30B9\u30D7\u30ED\u30FC\u30E9\u30FC\u3067\u305D\u306E\u30D5\u30A9\u30EB\u30C0\u30FC" & _
                "\u3092\u53F3\u30AF\u30EA\u30C3\u30AF\u3057\u3066 " & _
                "[\u3053\u306E\u30C7\u30D0\u30A4\u30B9\u4E0A\u3067\u5E38\u306B\u4FDD\u6301\u3059\u308B] " & _
                "\u3092\u9078\u3073\u3001DLL \u304C\u30AA\u30F3\u30E9\u30A4\u30F3\u3060\u3051\u3067\u306A\u304F\u3053" & _
                "\u306E PC \u4E0A\u306B\u3042\u308B\u3088\u3046\u306B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
    End Select
    PelkartLoadWords = PelkartText(english, escaped, japanese)
End Function
' ---- END generated

' The twenty 32-character blocks of a history text, block 0 (the newest)
' first, as a Variant holding an array of Strings indexed 0 to 19. A shorter
' text gives empty strings for the blocks it does not hold.
'     Dim blocks As Variant: blocks = PelkartHistoryBlocks(history)
Public Function PelkartHistoryBlocks(ByVal historyText As String) As Variant
    Dim blocks() As String
    Dim n As Long
    ReDim blocks(0 To PELKART_HISTORY_BLOCKS - 1)
    For n = 0 To PELKART_HISTORY_BLOCKS - 1
        blocks(n) = Mid$(historyText, n * PELKART_BLOCK_CHARS + 1, PELKART_BLOCK_CHARS)
    Next n
    PelkartHistoryBlocks = blocks
End Function

' english, or japanese: a text kept in this file as ASCII, each other
' character written \uXXXX (its code point), so that the file imports alike
' under every code page.
Private Function PelkartText(ByVal english As String, ByVal escaped As String, ByVal japanese As Boolean) As String
    If Not japanese Then
        PelkartText = english
        Exit Function
    End If
    Dim decoded As String, at As Long, found As Long
    at = 1
    Do
        found = InStr(at, escaped, "\u")
        If found = 0 Or found + 5 > Len(escaped) Then Exit Do
        decoded = decoded & Mid$(escaped, at, found - at) & ChrW(PelkartHexValue(Mid$(escaped, found + 2, 4)))
        at = found + 6
    Loop
    PelkartText = decoded & Mid$(escaped, at)
End Function

' The value of a text of hex digits. (CLng("&HFF5E") would be negative: VBA
' reads four hex digits as an Integer.)
Private Function PelkartHexValue(ByVal digits As String) As Long
    Dim i As Long
    For i = 1 To Len(digits)
        PelkartHexValue = PelkartHexValue * 16 + InStr("0123456789ABCDEF", UCase$(Mid$(digits, i, 1))) - 1
    Next i
End Function

' ---- Connected mode: open once, read as often as needed, close ----------

' Before PelkartLoad has loaded Pelkart.dll, every wrapper returns
' PELKART_NOT_LOADED and leaves its arguments as they were: a call of the DLL
' would stop the macro on error 53 (file not found) inside this module.

Public Function PelkartOpen() As Long
    If Not PelkartIsLoaded() Then PelkartOpen = PELKART_NOT_LOADED: Exit Function
    PelkartOpen = FelicaRWOpen()
End Function

Public Function PelkartClose() As Long
    If Not PelkartIsLoaded() Then PelkartClose = PELKART_NOT_LOADED: Exit Function
    PelkartClose = FelicaRWClose()
End Function

' The reader library's last error: 1000 * first error type + second error type.
Public Function PelkartLastError() As Long
    If Not PelkartIsLoaded() Then PelkartLastError = PELKART_NOT_LOADED: Exit Function
    PelkartLastError = FelicaGetLastError()
End Function

Public Function PelkartReadIDm(idm As String, pmm As String) As Long
    If Not PelkartIsLoaded() Then PelkartReadIDm = PELKART_NOT_LOADED: Exit Function
    PelkartReadIDm = PelkartPollIDm(idm, pmm)
End Function

' FelicaIDm, Pelkart.dll being loaded.
Private Function PelkartPollIDm(idm As String, pmm As String) As Long
    Dim idmBuffer As String, pmmBuffer As String
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    pmmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartPollIDm = FelicaIDm(idmBuffer, pmmBuffer)
    idm = PelkartTrim(idmBuffer)
    pmm = PelkartTrim(pmmBuffer)
End Function

' Waits up to seconds for a card, polling every quarter second, and gives
' its IDm and PMm: PELKART_OK, or PELKART_POLL_FAILED when no card came in
' time. Connected mode: call PelkartOpen first. Between pollings it sleeps
' (no busy core) and lets Office handle its events (DoEvents), so the
' workbook stays responsive; polls at least once, also for 0 seconds.
Public Function PelkartWaitForCard(ByVal seconds As Double, idm As String, pmm As String) As Long
    Dim started As Double
    If Not PelkartIsLoaded() Then PelkartWaitForCard = PELKART_NOT_LOADED: Exit Function
    started = Timer
    Do
        PelkartWaitForCard = PelkartPollIDm(idm, pmm)
        If PelkartWaitForCard <> PELKART_POLL_FAILED Then Exit Function
    Loop While PelkartPause(started, seconds)
End Function

' Waits up to seconds for the reader to be left empty, the card taken off,
' polling as PelkartWaitForCard does: True once a polling finds no card,
' False when a card is still there after seconds, or when Pelkart.dll is not
' loaded. Connected mode: call PelkartOpen first. So a card lying on the
' reader counts once (see AttendanceLog in PelkartExamples.bas).
Public Function PelkartWaitForNoCard(ByVal seconds As Double) As Boolean
    Dim started As Double, idm As String, pmm As String
    If Not PelkartIsLoaded() Then Exit Function
    started = Timer
    Do
        If PelkartPollIDm(idm, pmm) = PELKART_POLL_FAILED Then PelkartWaitForNoCard = True: Exit Function
    Loop While PelkartPause(started, seconds)
End Function

' Waits up to seconds for a card of a system in systemCodes, polling as
' PelkartWaitForCard does: systemCodes is one system code or an Array of
' them, polled in that order at each step, so that
'     PelkartWaitForCardOf(60, Array(PELKART_SYSTEM_TRANSIT, PELKART_SYSTEM_ANY), idm, pmm, system)
' gets a phone's transit card by its own system (an iPhone answers no
' wildcard in time: it opens its wallet) and any other card by the wildcard.
' Gives the card's IDm and PMm and, in systemCode, the system that answered:
' PELKART_OK, or PELKART_POLL_FAILED when no card came in time.
Public Function PelkartWaitForCardOf(ByVal seconds As Double, ByVal systemCodes As Variant, idm As String, _
                                     pmm As String, systemCode As Long) As Long
    Dim started As Double
    If Not PelkartIsLoaded() Then PelkartWaitForCardOf = PELKART_NOT_LOADED: Exit Function
    started = Timer
    Do
        PelkartWaitForCardOf = PelkartCardOn(systemCodes, idm, pmm, systemCode)
        If PelkartWaitForCardOf <> PELKART_POLL_FAILED Then Exit Function
    Loop While PelkartPause(started, seconds)
End Function

' One round of pollings and no wait at all: each system of systemCodes (one
' code or an Array of them) polled once, in that order, as one step of
' PelkartWaitForCardOf, never a sleep or DoEvents. PELKART_OK with the card's
' IDm and PMm and, in systemCode, the system that answered;
' PELKART_POLL_FAILED when no card answered; any other result as the DLL gave
' it, the systems after it not polled. For a macro that polls from
' Application.OnTime and gives Excel back at once (see TouchLogStart in
' PelkartExamples.bas). Connected mode: call PelkartOpen first.
Public Function PelkartCardOn(ByVal systemCodes As Variant, idm As String, pmm As String, systemCode As Long) As Long
    Dim codes As Variant, i As Long
    If Not PelkartIsLoaded() Then PelkartCardOn = PELKART_NOT_LOADED: Exit Function
    If IsArray(systemCodes) Then codes = systemCodes Else codes = Array(systemCodes)
    For i = LBound(codes) To UBound(codes)
        PelkartCardOn = PelkartReadIDmOf(CLng(codes(i)), idm, pmm)
        If PelkartCardOn <> PELKART_POLL_FAILED Then
            If PelkartCardOn = PELKART_OK Then systemCode = CLng(codes(i))
            Exit Function
        End If
    Next i
End Function

' Waits up to seconds for no card of the system systemCode to answer (the
' card taken off), polling as PelkartWaitForNoCard does but that system
' alone: a phone found by its transit system is never polled with the
' wildcard while it lies on the reader.
Public Function PelkartWaitForNoCardOf(ByVal seconds As Double, ByVal systemCode As Long) As Boolean
    Dim started As Double, idm As String, pmm As String
    If Not PelkartIsLoaded() Then Exit Function
    started = Timer
    Do
        If PelkartReadIDmOf(systemCode, idm, pmm) = PELKART_POLL_FAILED Then
            PelkartWaitForNoCardOf = True
            Exit Function
        End If
    Loop While PelkartPause(started, seconds)
End Function

' Between two pollings of a wait that began at started (Timer) and lasts
' seconds: False when the time is up; else handles Office's events, sleeps
' a quarter second (or what is left of the time) and gives True.
Private Function PelkartPause(ByVal started As Double, ByVal seconds As Double) As Boolean
    Dim waited As Double, rest As Double
    waited = Timer - started
    If waited < 0 Then waited = waited + 86400   ' past midnight
    rest = (seconds - waited) * 1000             ' milliseconds
    If rest < 1 Then Exit Function
    DoEvents
    If rest < PELKART_WAIT_STEP_MS Then
        KernelSleep CLng(rest)
    Else
        KernelSleep PELKART_WAIT_STEP_MS
    End If
    PelkartPause = True
End Function

Public Function PelkartReadBalance(block As String, idm As String) As Long
    Dim blockBuffer As String, idmBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadBalance = PELKART_NOT_LOADED: Exit Function
    blockBuffer = String$(PELKART_BLOCK_CHARS + 1, vbNullChar)
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartReadBalance = FelicaSuicaBalance(blockBuffer, idmBuffer)
    block = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

Public Function PelkartReadTicketGate(blocks As String, idm As String) As Long
    Dim blockBuffer As String, idmBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadTicketGate = PELKART_NOT_LOADED: Exit Function
    blockBuffer = String$(PELKART_GATE_CHARS + 1, vbNullChar)
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartReadTicketGate = FelicaSuicaKaisatsu(blockBuffer, idmBuffer)
    blocks = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

Public Function PelkartReadRecord(ByVal blockNumber As Long, block As String, idm As String) As Long
    Dim blockBuffer As String, idmBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadRecord = PELKART_NOT_LOADED: Exit Function
    blockBuffer = String$(PELKART_BLOCK_CHARS + 1, vbNullChar)
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartReadRecord = FelicaSuicaRecord(blockBuffer, blockNumber, idmBuffer)
    block = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

' All twenty history blocks in one exchange with the card: the fastest way
' to read the history. Returns PELKART_OK on success like every wrapper
' (the DLL's FelicaSuicaRecordAll itself returns PELKART_RECORD_ALL_OK, 670).
Public Function PelkartReadHistory(history As String, idm As String) As Long
    Dim idmBuffer As String, blockBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadHistory = PELKART_NOT_LOADED: Exit Function
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    blockBuffer = String$(PELKART_HISTORY_CHARS + 1, vbNullChar)
    PelkartReadHistory = FelicaSuicaRecordAll(idmBuffer, blockBuffer)
    If PelkartReadHistory = PELKART_RECORD_ALL_OK Then PelkartReadHistory = PELKART_OK
    history = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

' All twenty history blocks, asking the card for one block at a time.
Public Function PelkartReadHistoryByBlock(history As String, idm As String) As Long
    Dim idmBuffer As String, blockBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadHistoryByBlock = PELKART_NOT_LOADED: Exit Function
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    blockBuffer = String$(PELKART_HISTORY_CHARS + 1, vbNullChar)
    PelkartReadHistoryByBlock = FelicaSuicaRecordAll_01(idmBuffer, blockBuffer)
    history = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

' The IDm and PMm of a card of one system: systemCode is one of the
' PELKART_SYSTEM_* constants or any code 0 to 65535 (PELKART_SYSTEM_ANY:
' any card). PELKART_POLL_FAILED when no card of that system answered.
Public Function PelkartReadIDmOf(ByVal systemCode As Long, idm As String, pmm As String) As Long
    Dim idmBuffer As String, pmmBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadIDmOf = PELKART_NOT_LOADED: Exit Function
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    pmmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartReadIDmOf = FelicaIDmOf(systemCode, idmBuffer, pmmBuffer)
    idm = PelkartTrim(idmBuffer)
    pmm = PelkartTrim(pmmBuffer)
End Function

' Blocks firstBlock to firstBlock + blockCount - 1 of a service the card
' reads without a key (a plain service), in a card of one system: 32 hex
' digits a block, blockCount 1 to PELKART_MOST_BLOCKS, the last block at
' most 255. PELKART_READ_FAILED (blocks then empty) when the card refused
' a read. A blockCount outside 1 to 32 returns PELKART_BAD_INDEX at once,
' both texts empty, without calling the DLL.
Public Function PelkartReadBlocks(ByVal systemCode As Long, ByVal serviceCode As Long, ByVal firstBlock As Long, _
                                  ByVal blockCount As Long, blocks As String, idm As String) As Long
    Dim blockBuffer As String, idmBuffer As String
    If Not PelkartIsLoaded() Then PelkartReadBlocks = PELKART_NOT_LOADED: Exit Function
    If blockCount < 1 Or blockCount > PELKART_MOST_BLOCKS Then
        blocks = "": idm = ""
        PelkartReadBlocks = PELKART_BAD_INDEX
        Exit Function
    End If
    blockBuffer = String$(PELKART_BLOCK_CHARS * blockCount + 1, vbNullChar)
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartReadBlocks = FelicaReadBlocks(systemCode, serviceCode, firstBlock, blockCount, blockBuffer, idmBuffer)
    blocks = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

' ---- One-shot mode: each call opens, reads and closes by itself ---------

Public Function PelkartGetIDm(idm As String, pmm As String) As Long
    Dim idmBuffer As String, pmmBuffer As String
    If Not PelkartIsLoaded() Then PelkartGetIDm = PELKART_NOT_LOADED: Exit Function
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    pmmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartGetIDm = GetFelicaIDm(idmBuffer, pmmBuffer)
    idm = PelkartTrim(idmBuffer)
    pmm = PelkartTrim(pmmBuffer)
End Function

Public Function PelkartGetRecord(ByVal blockNumber As Long, block As String, idm As String) As Long
    Dim blockBuffer As String, idmBuffer As String
    If Not PelkartIsLoaded() Then PelkartGetRecord = PELKART_NOT_LOADED: Exit Function
    blockBuffer = String$(PELKART_BLOCK_CHARS + 1, vbNullChar)
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartGetRecord = GetSuicaRecord(blockBuffer, blockNumber, idmBuffer)
    block = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

Public Function PelkartGetHistory(history As String, idm As String) As Long
    Dim idmBuffer As String, blockBuffer As String
    If Not PelkartIsLoaded() Then PelkartGetHistory = PELKART_NOT_LOADED: Exit Function
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    blockBuffer = String$(PELKART_HISTORY_CHARS + 1, vbNullChar)
    PelkartGetHistory = GetSuicaRecordAll(idmBuffer, blockBuffer)
    history = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function

' PelkartReadIDmOf in one-shot mode.
Public Function PelkartGetIDmOf(ByVal systemCode As Long, idm As String, pmm As String) As Long
    Dim idmBuffer As String, pmmBuffer As String
    If Not PelkartIsLoaded() Then PelkartGetIDmOf = PELKART_NOT_LOADED: Exit Function
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    pmmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartGetIDmOf = GetFelicaIDmOf(systemCode, idmBuffer, pmmBuffer)
    idm = PelkartTrim(idmBuffer)
    pmm = PelkartTrim(pmmBuffer)
End Function

' PelkartReadBlocks in one-shot mode.
Public Function PelkartGetBlocks(ByVal systemCode As Long, ByVal serviceCode As Long, ByVal firstBlock As Long, _
                                 ByVal blockCount As Long, blocks As String, idm As String) As Long
    Dim blockBuffer As String, idmBuffer As String
    If Not PelkartIsLoaded() Then PelkartGetBlocks = PELKART_NOT_LOADED: Exit Function
    If blockCount < 1 Or blockCount > PELKART_MOST_BLOCKS Then
        blocks = "": idm = ""
        PelkartGetBlocks = PELKART_BAD_INDEX
        Exit Function
    End If
    blockBuffer = String$(PELKART_BLOCK_CHARS * blockCount + 1, vbNullChar)
    idmBuffer = String$(PELKART_IDM_CHARS + 1, vbNullChar)
    PelkartGetBlocks = GetFelicaBlocks(systemCode, serviceCode, firstBlock, blockCount, blockBuffer, idmBuffer)
    blocks = PelkartTrim(blockBuffer)
    idm = PelkartTrim(idmBuffer)
End Function
