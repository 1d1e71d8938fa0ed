<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="cs_CZ">
<context>
    <name>TfrmTwain</name>
    <message>
        <source>&amp;Otevřít</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>Otevřít obrázek</source>
        <translation>Open image</translation>
    </message>
    <message>
        <source>&amp;Uložit</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>Uložit obrázek</source>
        <translation>Save image</translation>
    </message>
    <message>
        <source>&amp;Tisk...</source>
        <translation>&amp;Print...</translation>
    </message>
    <message>
        <source>Tisk</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>Nastavení tisku...</source>
        <translation>Print setup...</translation>
    </message>
    <message>
        <source>Nastavení tisku</source>
        <translation>Print setup</translation>
    </message>
    <message>
        <source>Informace</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Zobrazit informace o obrázku</source>
        <translation>Show image information</translation>
    </message>
    <message>
        <source>Konec</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>&amp;Zpět</source>
        <translation>&amp;Back</translation>
    </message>
    <message>
        <source>Vrátit zpět poslední operaci</source>
        <translation>Undo last operation</translation>
    </message>
    <message>
        <source>&amp;Kopírovat</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>Kopírovat</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>&amp;Vložit</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>Vložit obrázek ze schránky</source>
        <translation>Paste from clipboard</translation>
    </message>
    <message>
        <source>Vybrat</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>Vybrat vše</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>&amp;Oříznout</source>
        <translation>&amp;Crop</translation>
    </message>
    <message>
        <source>Oříznout</source>
        <translation>Crop</translation>
    </message>
    <message>
        <source>&amp;Vertikálně překlopit</source>
        <translation>&amp;Flip</translation>
    </message>
    <message>
        <source>Vertikálně překlopit</source>
        <translation>Flip image</translation>
    </message>
    <message>
        <source>&amp;Horizontálně překlopit</source>
        <translation>&amp;Mirror</translation>
    </message>
    <message>
        <source>Horizontálně překlopit</source>
        <translation>Mirror image</translation>
    </message>
    <message>
        <source>Otočit doleva</source>
        <translation>Rotate counter-clockwise</translation>
    </message>
    <message>
        <source>Otočit doleva o 90°</source>
        <translation>Rotate counter-clockwise</translation>
    </message>
    <message>
        <source>Otočit doprava</source>
        <translation>Rotate clockwise</translation>
    </message>
    <message>
        <source>Otočit doprava o 90°</source>
        <translation>Rotate clockwise</translation>
    </message>
    <message>
        <source>&amp;Velikost...</source>
        <translation>&amp;Resize</translation>
    </message>
    <message>
        <source>Změnit velikost obrázku</source>
        <translation>Resize image</translation>
    </message>
    <message>
        <source>Upravit barvy</source>
        <translation>Adjust colors</translation>
    </message>
    <message>
        <source>Upravit jas/kontrast</source>
        <translation>Adjust Brightness/Contrast</translation>
    </message>
    <message>
        <source>Nasnímat</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>Otevřít ovládací panel</source>
        <translation>Open control panel</translation>
    </message>
    <message>
        <source>Celý obrázek</source>
        <translation>Zoom all</translation>
    </message>
    <message>
        <source>Zobrazit celý obrázek</source>
        <translation>Zoom all</translation>
    </message>
    <message>
        <source>Skutečná velikost</source>
        <translation>Original size</translation>
    </message>
    <message>
        <source>Zvětšit</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Zmenšit</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>&amp;Náhled</source>
        <translation>&amp;Preview</translation>
    </message>
    <message>
        <source>Zobrazit/skrýt náhled</source>
        <translation>Show/hide preview panel</translation>
    </message>
    <message>
        <source>&amp;Expozice</source>
        <translation>&amp;Exposure</translation>
    </message>
    <message>
        <source>Zobrazit histogram a přepálená místa</source>
        <translation>Show the histogram and clipped highlights</translation>
    </message>
    <message>
        <source>Přepáleno: %1 %</source>
        <translation>Clipped: %1 %</translation>
    </message>
    <message>
        <source>Nápověda</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>O programu...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>O programu</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&amp;Soubor</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Upravit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Zobrazit</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>&amp;Nápověda</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Nástroje</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Náhled</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Šířka:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Výška:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>Zvětšení</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Všechny obrázky (*.jpg;*.jpeg;*.bmp,*.tif)|*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|Obrázky JPEG (*.jpg,*.jpeg)|*.jpg;*.jpeg|Obrázky TIFF (*.tif)|*.tif;*.tiff|Bitmapy (*.bmp)|*.bmp</source>
        <translation>All images (*.jpg;*.jpeg;*.bmp,*.tif)|*.jpg;*.jpeg;*.bmp;*.tif;*.tiff|JPEG Images(*.jpg,*.jpeg)|*.jpg;*.jpeg|TIFF Images(*.tif)|*.tif;*.tiff|Bitmaps (*.bmp)|*.bmp</translation>
    </message>
</context>
</TS>
