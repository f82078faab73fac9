using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace IlvarEngine
{
    // Turns managed stack traces and exceptions into the text the engine logs: one frame per line,
    // "Namespace.Class:Method(ParameterTypes) (at File:Line)", file names relative to the project.
    public class StackTraceUtility
    {
        private StackTraceUtility() {}

        private static string projectFolder = "";

        // Called by the engine once the assemblies are loaded.
        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder != null ? folder : "";
        }

        public static string ExtractStackTrace()
        {
            return FormatStackFrames(new StackTrace(1, true));
        }

        // Frames of the engine, the class library and the runtime, which stripping leaves out.
        private static bool IsEngineOrLibraryFrame(string name)
        {
            return name.StartsWith("IlvarEditor.") || name.StartsWith("IlvarEngine.") || name.StartsWith("System.") ||
                   name.StartsWith("Mono.") || name.StartsWith("IlvarEditorInternal.") || name.StartsWith("IlvarEngineInternal.");
        }

        public static string ExtractStringFromException(object exception)
        {
            string message = "";
            string stackTrace = "";
            ExtractStringFromExceptionInternal(exception, ref message, ref stackTrace);
            return message + "\n" + stackTrace;
        }

        // Called by the engine with the two texts to fill; an object that is no exception leaves them
        // as they are.
        internal static void ExtractStringFromExceptionInternal(object exceptionObject, ref string message, ref string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                return;

            StringBuilder builder = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string trace = "";
            while (exception != null)
            {
                string frames = exception.StackTrace != null ? exception.StackTrace : "";
                trace = trace.Length == 0 ? frames : frames + "\n" + trace;
                string text = exception.GetType().Name;
                string exceptionMessage = exception.Message != null ? exception.Message : "";
                if (exceptionMessage.Trim().Length != 0)
                    text = text + ": " + exceptionMessage;
                message = text;
                if (exception.InnerException != null)
                    trace = "Rethrow as " + text + "\n" + trace;
                exception = exception.InnerException;
            }
            builder.Append(trace + "\n");
            builder.Append(FormatStackFrames(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            string[] lines = oldString.Split('\n');
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n' || line.StartsWith("in (unmanaged)"))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("IlvarEditor.EditorGUIUtility:RenderGameViewCameras"))
                    break;
                if (stripEngineInternalInformation && i < lines.Length - 1 && IsEngineOrLibraryFrame(StripAt(line)))
                {
                    if (IsEngineOrLibraryFrame(StripAt(lines[i + 1])))
                        continue;
                    int cut = line.IndexOf(" (at");
                    if (cut != -1)
                        line = line.Substring(0, cut);
                }
                if (line.IndexOf("(wrapper managed-to-native)") != -1 || line.IndexOf("(wrapper delegate-invoke)") != -1 ||
                    line.IndexOf("at <0x00000> <unknown method>") != -1)
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("[") && line.EndsWith("]"))
                    continue;

                line = StripAt(line);
                int open = line.IndexOf("[0x");
                if (open != -1)
                {
                    int close = line.IndexOf("]", open);
                    if (close != -1)
                    {
                        int end = close + 1 < line.Length && line[close + 1] == ' ' ? close + 2 : close + 1;
                        line = line.Remove(open, end - open);
                    }
                }
                int unknownFile = line.IndexOf(" in <");
                if (unknownFile != -1 && line.EndsWith(">:0"))
                    line = line.Substring(0, unknownFile);
                line = line.Replace("in <filename unknown>:0", "");
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace("\\", "/").TrimEnd();

                int fileMarker = line.LastIndexOf(" in ");
                if (fileMarker != -1)
                {
                    line = line.Remove(fileMarker, 4);
                    line = line.Insert(fileMarker, " (at ");
                    line = line + ")";
                }
                builder.Append(line);
                builder.Append("\n");
            }
            return builder.ToString();
        }

        private static string StripAt(string line)
        {
            return line.StartsWith("at ") ? line.Substring(3) : line;
        }

        internal static string FormatStackFrames(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type type = method.DeclaringType;
                if (type == null)
                    continue;
                if (!string.IsNullOrEmpty(type.Namespace))
                    builder.Append(type.Namespace + ".");
                builder.Append(type.Name);
                builder.Append(":");
                builder.Append(method.Name);
                builder.Append("(");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        builder.Append(", ");
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(")");
                string file = frame.GetFileName();
                if (file != null && !(type.Name == "Debug" && type.Namespace == "IlvarEngine"))
                {
                    builder.Append(" (at ");
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length);
                    builder.Append(file);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber().ToString());
                    builder.Append(")");
                }
                builder.Append("\n");
            }
            return builder.ToString();
        }
    }
}
