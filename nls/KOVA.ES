# KOVA's messages: Espa¤ol (Spanish).
# Sets: 1 the banner, 2 the usage (KOVA /?), 3 the command line, 4 loading
# and unloading, 5 palette files, 6 /R, 7 /S. A line is set.number:text; the
# text knows \n (a new line), \t and \\. %s and %u are what the message
# names (a name or word, a number) and stay in the order of the English.
# A missing or broken line, or one longer than 160 characters, is written in
# English. Code page 437, CR LF.

1.1:KOVA: editor de paleta, v%s
1.2:Edita los 16 colores de texto de una pantalla VGA.

2.1:Uso: KOVA [/K] [/N] [/Q] [ARCHIVO]  KOVA /S [/Q] [ARCHIVO]  KOVA /U [/Q]
2.2:   o KOVA [/Q] /R ARCHIVO PROGRAMA [ARGUMENTOS]
2.3:  ARCHIVO pone los colores de esta paleta (si no, KOVA.PAL junto a KOVA)
2.4:  /K    repone los colores cuando un programa pone un modo de texto
2.5:  /N    sin ventana: solo pone los colores (con /K: los repone, ocupa poco)
2.6:  /S    guarda en ARCHIVO los colores que muestra la pantalla; no carga nada
2.7:  /Q    silencioso: no muestra nada, salvo si falla
2.8:  /U    quita de la memoria la copia residente
2.9:  /R    ejecuta PROGRAMA con los colores de ARCHIVO; luego vuelven los de antes
2.10:  /?    muestra este texto
2.11:Archivos de paleta: 16 colores, reconocidos por su contenido: l¡neas R G B
2.12:  (0-63), listas hex #RRGGBB, JASC-PAL, binario de 48 bytes; l¡neas  blink off
2.13:  (fondos claros) y  border N  (0-15). Orden de DOS: 1 azul, 4 rojo, 6 marr¢n.
2.14:C¢digos de salida: 0 hecho, 1 rechazado, 2 opci¢n o archivo incorrecto.

3.1:Opci¢n desconocida %s (KOVA /? muestra las opciones)
3.2:Solo se puede dar un archivo de paleta: %s
3.3:/R no admite /K, /N, /S, /U ni un segundo archivo de paleta: %s
3.4:KOVA /S solo guarda: no admite /K, /N, /R ni /U.
3.5:Ruta demasiado larga para DOS: %s

4.1:No se puede instalar KOVA
4.2:­No se puede cargar despu‚s de SideKick!
4.3:KOVA ya est  cargado. Cancelando...
4.4:KOVA cargado, pulse Ctrl-May£s derecha-P para activarlo.
4.5:KOVA descargado.
4.6:KOVA no est  cargado.
4.7:KOVA no se puede descargar: un programa cargado despu‚s usa una de sus interrupciones.
4.8:El KOVA residente es otra versi¢n: use el KOVA.COM desde el que se carg¢.
4.9:El KOVA residente est  ocupado.
4.10:KOVA est  cargado sin /K: desc rguelo primero (KOVA /U).
4.11:KOVA est  cargado como guardi n de colores (/N): desc rguelo primero (KOVA /U).
4.12:KOVA est  cargado con su ventana: desc rguelo primero (KOVA /U).
4.13:Colores de KOVA tomados de %s.
4.14:Colores de KOVA tomados de KOVA.PAL.
4.15:KOVA conserva los colores (sin ventana): %u bytes residentes.
4.16:No hay paleta VGA que conservar: el guardi n de colores no se carga.

5.1:%s: no se encuentra
5.2:%s: no se puede leer
5.3:%s es un dispositivo, no un archivo de paleta
5.4:%s: %u bytes, una paleta binaria tiene 48
5.5:%s posici¢n %u: %u es mayor que 63
5.6:%s l¡nea %u: m s de 16 colores
5.7:%s l¡nea %u: m s de tres valores
5.8:%s l¡nea %u: blink requiere on u off
5.9:%s l¡nea %u: border requiere un color de 0 a 15
5.10:%s l¡nea %u: se esperaba JASC-PAL
5.11:%s l¡nea %u: %s no es la versi¢n 0100
5.12:%s l¡nea %u: nada en lugar de la versi¢n 0100
5.13:%s l¡nea %u: %s no es un n£mero de colores
5.14:%s l¡nea %u: nada en lugar de un n£mero de colores
5.15:%s l¡nea %u: %s no es un n£mero de 0 a %u
5.16:%s l¡nea %u: %s es mayor que %u
5.17:%s l¡nea %u: %s no es un color RRGGBB
5.18:%s l¡nea %u: solo %u valor, se esperaban 3
5.19:%s l¡nea %u: solo %u valores, se esperaban 3
5.20:%s l¡nea %u: solo %u color, se esperaban 16
5.21:%s l¡nea %u: solo %u colores, se esperaban 16

6.1:No se indic¢ ning£n archivo de paleta: KOVA /R ARCHIVO PROGRAMA [ARGUMENTOS]
6.2:No se indic¢ ning£n programa: KOVA /R ARCHIVO PROGRAMA [ARGUMENTOS]
6.3:Programa no encontrado: %s
6.4:No hay COMSPEC para ejecutar el archivo por lotes %s
6.5:L¡nea de ¢rdenes demasiado larga para DOS: %s
6.6:No hay memoria suficiente para ejecutar %s
6.7:DOS no puede ejecutar %s
6.8:KOVA /R necesita DOS 2.0 o posterior.

7.1:Colores de KOVA guardados en %s.
7.2:KOVA /S: esta pantalla no muestra colores VGA que guardar.
7.3:%s: %s
